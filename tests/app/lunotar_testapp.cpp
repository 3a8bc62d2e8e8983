// The program with shorter copy delays, so that tests can watch a whole copy
// run its course. The delays are fixed when it is built: the program reads no
// options and no environment.
#include "app/RunLunotar.h"

#include <chrono>

int main(int argc, char* argv[]) {
    lunotar::RunOptions options;
    options.timings.feedback = std::chrono::milliseconds{LUNOTAR_FEEDBACK_DELAY_MS};
    options.timings.clearing = std::chrono::milliseconds{LUNOTAR_CLEARING_DELAY_MS};
    return lunotar::runLunotar(argc, argv, options);
}

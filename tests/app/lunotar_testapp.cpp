// The program with shorter copy delays, so that tests can watch a whole copy
// run its course, a report of what the lock-down denies, and a main thread
// that stops answering on request (SIGUSR1). The delays are fixed when it is
// built: the program reads no options and no environment.
#include "HangOnRequest.h"
#include "LockdownProbe.h"
#include "app/RunLunotar.h"

#include <chrono>

int main(int argc, char* argv[]) {
    acceptHangRequests();
    lunotar::RunOptions options;
    options.timings.feedback = std::chrono::milliseconds{LUNOTAR_FEEDBACK_DELAY_MS};
    options.timings.clearing = std::chrono::milliseconds{LUNOTAR_CLEARING_DELAY_MS};
    options.afterFirstFrame = takeUpHangRequests;
    options.afterLockdown = reportLockdown;
    return lunotar::runLunotar(argc, argv, options);
}

// The whole program as its mains start it: it must come up, show its window
// and run the hook that follows the first frame, exactly once.
#include "app/RunLunotar.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    int runs = 0;
    lunotar::RunOptions options;
    options.afterFirstFrame = [&runs] {
        ++runs;
        // Later frames must not run it again: quit only after a few more.
        QTimer::singleShot(500, [] { QCoreApplication::quit(); });
    };
    const int status = lunotar::runLunotar(argc, argv, options);
    std::printf("status %d, hook ran %d times\n", status, runs);
    return status == 0 && runs == 1 ? 0 : 1;
}

// The whole program as its mains start it: it must come up, show its window
// and run each of its hooks, the one after the first frame and the one after
// the lock-down, exactly once.
#include "app/RunLunotar.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    int frameRuns = 0;
    int lockdownRuns = 0;
    // Later frames must not run either again: quit only after a few more.
    const auto quitOnceBothRan = [&frameRuns, &lockdownRuns] {
        if (frameRuns > 0 && lockdownRuns > 0)
            QTimer::singleShot(500, [] { QCoreApplication::quit(); });
    };
    lunotar::RunOptions options;
    options.afterFirstFrame = [&frameRuns, quitOnceBothRan] {
        ++frameRuns;
        quitOnceBothRan();
    };
    options.afterLockdown = [&lockdownRuns, quitOnceBothRan] {
        ++lockdownRuns;
        quitOnceBothRan();
    };
    const int status = lunotar::runLunotar(argc, argv, options);
    std::printf("status %d, first-frame hook ran %d times, lock-down hook %d times\n", status,
                frameRuns, lockdownRuns);
    return status == 0 && frameRuns == 1 && lockdownRuns == 1 ? 0 : 1;
}

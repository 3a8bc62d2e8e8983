/*
 * Waits for the main window's first swapped frame, then queues a timer that makes the process
 * non-dumpable and asks Landlock to forbid writes. The outcome is only logged: where Landlock is
 * unavailable or refuses, the program carries on. afterLockdown() is called in either case.
 */
#include "app/StartupLockdown.h"

#include "platform/Landlock.h"
#include "platform/ProcessHardening.h"

#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>
#include <cstring>

namespace lunotar {

namespace {

Q_LOGGING_CATEGORY(hardeningLog, "lunotar.hardening", QtWarningMsg)

void report(const LandlockOutcome& outcome) {
    switch (outcome.result) {
    case LandlockResult::restricted:
        qCDebug(hardeningLog, "Landlock ABI %d: no writes, no TCP; threads left out: %d",
                outcome.abi, outcome.unrestrictedThreads);
        break;
    case LandlockResult::restrictedFilesOnly:
        qCDebug(hardeningLog,
                "Landlock ABI %d: no writes; TCP unrestricted (ABI < 4); threads left out: %d",
                outcome.abi, outcome.unrestrictedThreads);
        break;
    case LandlockResult::unsupported:
        qCDebug(hardeningLog, "Landlock unavailable (%s): running unrestricted",
                std::strerror(outcome.error));
        break;
    case LandlockResult::failed:
        qCDebug(hardeningLog, "Landlock ABI %d refused (%s): running unrestricted", outcome.abi,
                std::strerror(outcome.error));
        break;
    }
}

void lockDown() {
    makeUndumpable();
    report(forbidWrites());
    afterLockdown();
}

} // namespace

// Weak, so that a definition linked from another object file replaces this empty one instead of
// clashing with it.
[[gnu::weak]] void afterLockdown() {}

void lockDownOnceShown(QWindow& mainWindow) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(&mainWindow);
    // frameSwapped belongs to QQuickWindow; for another kind of window nothing is connected and
    // lockDown() does not run.
    if (quickWindow == nullptr) {
        return;
    }
    // After the frame, not during it: the lock-down then follows whatever
    // the event loop still had queued from showing the window.
    QObject::connect(
        quickWindow, &QQuickWindow::frameSwapped, quickWindow,
        [] { QTimer::singleShot(0, [] { lockDown(); }); }, Qt::SingleShotConnection);
}

} // namespace lunotar

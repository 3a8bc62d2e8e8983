#include "hardening/StartupLockdown.h"

#include "hardening/Landlock.h"
#include "hardening/ProcessHardening.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace lunotar {

namespace {

Q_LOGGING_CATEGORY(hardeningLog, "lunotar.hardening", QtWarningMsg)

void report(const char* layer, const LandlockOutcome& outcome) {
    switch (outcome.result) {
    case LandlockResult::restricted:
        qCDebug(hardeningLog, "Landlock ABI %d: %s; threads left out: %d", outcome.abi, layer,
                outcome.unrestrictedThreads);
        break;
    case LandlockResult::tcpUnrestricted:
        qCDebug(hardeningLog, "Landlock ABI %d: TCP unrestricted (ABI < 4)", outcome.abi);
        break;
    case LandlockResult::unsupported:
        qCDebug(hardeningLog, "Landlock unavailable (%s): %s not enforced",
                std::strerror(outcome.error), layer);
        break;
    case LandlockResult::failed:
        qCDebug(hardeningLog, "Landlock ABI %d refused (%s): %s not enforced", outcome.abi,
                std::strerror(outcome.error), layer);
        break;
    }
}

void lockDown(const std::function<void()>& afterLockdown) {
    makeUndumpable();
    LandlockDenial tcp;
    tcp.tcp = true;
    report("no TCP", forbid(tcp));
    if (afterLockdown) {
        afterLockdown();
    }
}

// How long the lock-down waits for the portal at most: one that does not
// answer costs the title bar its settings, never the lock-down.
constexpr int portalWaitMs = 1500;

// xdg-desktop-portal tells who calls it by opening /proc/PID/root, which a
// non-dumpable process refuses it, and remembers the answer for the rest of
// the connection. Qt's theme reads its settings there over the application's
// session bus connection, some of them only after the first frame; one read
// answered before the lock-down lets those through. Where there is no portal
// (or no bus) the answer is an error at once.
void afterPortalKnowsUs(const std::function<void()>& then) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        then();
        return;
    }
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, portalWaitMs));
    auto finished = [watcher, then] {
        watcher->deleteLater();
        then();
    };
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, finished);
}

} // namespace

void lockDownFromStart() {
    disableCoreDumps();
    LandlockDenial writes;
    writes.fileWrites = true;
    // Only in a runtime directory of the user's own, which lives in memory;
    // without one dconf keeps its flags in ~/.cache, on disk.
    const std::string runtimeDirectory = usableRuntimeDirectory();
    if (!runtimeDirectory.empty()) {
        writes.writableFilesBeneath.push_back(runtimeDirectory + "/dconf");
    }
    report("no writes", forbid(writes));
}

void lockDownOnceShown(QWindow& mainWindow, std::function<void()> afterLockdown) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(&mainWindow);
    if (quickWindow == nullptr) {
        return;
    }
    // After the frame, not during it: the lock-down then follows whatever
    // the event loop still had queued from showing the window.
    QObject::connect(
        quickWindow, &QQuickWindow::frameSwapped, quickWindow,
        [afterLockdown = std::move(afterLockdown)] {
            QTimer::singleShot(0, [afterLockdown] {
                afterPortalKnowsUs([afterLockdown] { lockDown(afterLockdown); });
            });
        },
        Qt::SingleShotConnection);
}

} // namespace lunotar

#include "app/AppLifetime.h"
#include "app/StartupEnvironment.h"
#include "app/TerminationSignals.h"
#include "platform/BootTimeScheduler.h"
#include "platform/QtClipboard.h"
#include "platform/RandomSource.h"
#include "platform/WaylandClipboard.h"
#include "viewmodel/AppServices.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QScopeGuard>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <chrono>
#include <memory>
#include <optional>

Q_IMPORT_QML_PLUGIN(LunotarPlugin)

namespace {

// The test build waits less; the delays are fixed when the program is built,
// because the program reads no options and no environment.
constexpr lunotar::CopyTimings copyTimings() {
    lunotar::CopyTimings timings;
#ifdef LUNOTAR_FEEDBACK_DELAY_MS
    timings.feedback = std::chrono::milliseconds{LUNOTAR_FEEDBACK_DELAY_MS};
#endif
#ifdef LUNOTAR_CLEARING_DELAY_MS
    timings.clearing = std::chrono::milliseconds{LUNOTAR_CLEARING_DELAY_MS};
#endif
    return timings;
}

const QString iconPath = QStringLiteral(":/Lunotar/icons/lunotar.svg");

} // namespace

int main(int argc, char* argv[]) {
    lunotar::keepFromStartingSessionBus();
    std::optional<lunotar::GuiStartGuard> startGuard(std::in_place);
    QGuiApplication app(argc, argv);
    startGuard.reset();
    QGuiApplication::setApplicationName(QStringLiteral("Lunotar"));
    QGuiApplication::setDesktopFileName(QStringLiteral("lunotar"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    if (QFile::exists(iconPath))
        QGuiApplication::setWindowIcon(QIcon(iconPath));

    // Wayland compositors keep their own copy of the clipboard and take
    // changes only from the focused client: clearing works differently there.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const std::unique_ptr<lunotar::QtClipboard> clipboardService =
        wayland ? std::make_unique<lunotar::WaylandClipboard>()
                : std::make_unique<lunotar::QtClipboard>();
    lunotar::QtClipboard& clipboard = *clipboardService;
    lunotar::BootTimeScheduler scheduler;
    lunotar::AppServices services(lunotar::systemRandomSource(), clipboard, scheduler,
                                  copyTimings());
    lunotar::AppServices::install(&services);
    const auto uninstall = qScopeGuard([] { lunotar::AppServices::install(nullptr); });

    QPointer<QQmlApplicationEngine> engine = new QQmlApplicationEngine;
    // Ends the QML side before the services it uses, whichever way the
    // program ends.
    const auto deleteEngine = qScopeGuard([&engine] { delete engine.data(); });

    lunotar::AppLifetime lifetime(clipboard, scheduler);
    const lunotar::TerminationSignals signalQuit([] { QCoreApplication::quit(); });

    engine->load(QUrl(QStringLiteral("qrc:/Lunotar/Main.qml")));
    const QList<QObject*> roots = engine->rootObjects();
    auto* mainWindow = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.constFirst());
    if (mainWindow == nullptr)
        return 1;
    if (auto* waylandClipboard = qobject_cast<lunotar::WaylandClipboard*>(&clipboard))
        waylandClipboard->clearBeforeClosing(mainWindow);
    lifetime.watchMainWindow(mainWindow, [&engine] {
        if (engine)
            engine->deleteLater();
    });

    return QGuiApplication::exec();
}

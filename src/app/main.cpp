#include "app/AppLifetime.h"
#include "app/StartupEnvironment.h"
#include "app/TerminationSignals.h"
#include "platform/BootTimeScheduler.h"
#include "platform/ClipboardFactory.h"
#include "platform/RandomSource.h"
#include "viewmodel/AppServices.h"
#include "views/ReturnKeyFilter.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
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
    // Qt Quick's software scene graph: against OpenGL it starts in half the
    // time and memory, redraws only what changed, and needs no shaders
    // (bench/RESULTS.md). The bench builds the other one for comparison.
#ifdef LUNOTAR_OPENGL_SCENE_GRAPH
    // Mesa keeps compiled shaders in the user's cache unless told not to.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
#else
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
#endif
    // Nothing goes to disk, whatever renders: no cache of compiled shaders.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    QGuiApplication app(argc, argv);
    startGuard.reset();
    QGuiApplication::setApplicationName(QStringLiteral("Lunotar"));
    QGuiApplication::setApplicationVersion(QStringLiteral(LUNOTAR_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lunotar.lunotar"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    lunotar::ReturnKeyFilter returnKeys;
    returnKeys.installOn(app);
    if (QFile::exists(iconPath))
        QGuiApplication::setWindowIcon(QIcon(iconPath));

    const std::unique_ptr<lunotar::ClipboardService> clipboardService =
        lunotar::makeClipboardService();
    lunotar::ClipboardService& clipboard = *clipboardService;
    lunotar::BootTimeScheduler scheduler;
    lunotar::AppServices services(lunotar::systemRandomSource(), clipboard, scheduler,
                                  copyTimings());

    QPointer<QQmlApplicationEngine> engine = new QQmlApplicationEngine;
    // Ends the QML side before the services it uses, whichever way the
    // program ends.
    const auto deleteEngine = qScopeGuard([&engine] { delete engine.data(); });
    services.attachTo(*engine);

    lunotar::AppLifetime lifetime(clipboard);
    const lunotar::TerminationSignals signalQuit([] { QCoreApplication::quit(); });

    engine->load(QUrl(QStringLiteral("qrc:/Lunotar/Main.qml")));
    const QList<QObject*> roots = engine->rootObjects();
    auto* mainWindow = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.constFirst());
    if (mainWindow == nullptr)
        return 1;
    lifetime.watchMainWindow(mainWindow, [&engine] {
        if (engine)
            engine->deleteLater();
    });

    return QGuiApplication::exec();
}

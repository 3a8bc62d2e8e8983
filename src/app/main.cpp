#include "app/AppLifetime.h"
#include "app/StartupEnvironment.h"
#include "app/TerminationSignals.h"
#include "platform/BootTimeScheduler.h"
#include "platform/QtClipboard.h"
#include "platform/RandomSource.h"
#include "platform/WaylandClipboard.h"
#include "viewmodel/AppServices.h"
#include "views/ReturnKeyFilter.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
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

// With a screen reader listening, Qt 6.4 crashed at every quit (Orca running,
// SIGTERM, Ctrl+Q or the window closed): when an item is destroyed its
// children lose their parent, and a child that was only hidden through its
// parent (the other mode's settings, a closed menu or popup) counts as shown
// again; the show notification to the accessibility bridge then ran into an
// item that was already freed. A crash there skips the clipboard's clearing.
// Hiding every item explicitly before the tree goes keeps any of them from
// turning visible while it is torn down.
void hideItemsBeforeTeardown(QQmlApplicationEngine* engine) {
    if (engine == nullptr)
        return;
    const QList<QObject*> roots = engine->rootObjects();
    for (QObject* root : roots) {
        const QList<QQuickItem*> items = root->findChildren<QQuickItem*>();
        for (QQuickItem* item : items)
            item->setVisible(false);
        if (auto* window = qobject_cast<QQuickWindow*>(root))
            window->contentItem()->setVisible(false);
    }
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

    // Wayland compositors keep their own copy of the clipboard and take
    // changes only from the focused client: clearing works differently there.
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    const std::unique_ptr<lunotar::ClipboardService> clipboardService =
        wayland ? std::make_unique<lunotar::WaylandClipboard>()
                : std::make_unique<lunotar::QtClipboard>();
    lunotar::ClipboardService& clipboard = *clipboardService;
    lunotar::BootTimeScheduler scheduler;
    lunotar::AppServices services(lunotar::systemRandomSource(), clipboard, scheduler,
                                  copyTimings());

    QPointer<QQmlApplicationEngine> engine = new QQmlApplicationEngine;
    // Ends the QML side before the services it uses, whichever way the
    // program ends.
    const auto deleteEngine = qScopeGuard([&engine] {
        hideItemsBeforeTeardown(engine.data());
        delete engine.data();
    });
    services.attachTo(*engine);

    lunotar::AppLifetime lifetime(clipboard, scheduler);
    const lunotar::TerminationSignals signalQuit([] { QCoreApplication::quit(); });

    engine->load(QUrl(QStringLiteral("qrc:/Lunotar/Main.qml")));
    const QList<QObject*> roots = engine->rootObjects();
    auto* mainWindow = roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.constFirst());
    if (mainWindow == nullptr)
        return 1;
    lifetime.watchMainWindow(mainWindow, [&engine] {
        hideItemsBeforeTeardown(engine.data());
        if (engine)
            engine->deleteLater();
    });

    return QGuiApplication::exec();
}

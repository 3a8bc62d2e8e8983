#include "app/RunLunotar.h"

#include "app/AppLifetime.h"
#include "app/TerminationSignals.h"
#include "clipboard/ClipboardFactory.h"
#include "hardening/AddressSpace.h"
#include "hardening/ProcessHardening.h"
#include "hardening/StartupEnvironment.h"
#include "hardening/StartupLockdown.h"
#include "platform/BootTimeScheduler.h"
#include "platform/RandomSource.h"
#include "version.h"
#include "views/ReturnKeyFilter.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMetaObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScopeGuard>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

Q_IMPORT_QML_PLUGIN(LunotarPlugin)

namespace lunotar {

namespace {

const QString iconPath = QStringLiteral(":/Lunotar/icons/lunotar.svg");

// Before the application object exists: Qt reads both when it starts.
void chooseSceneGraph(SceneGraph sceneGraph) {
    if (sceneGraph == SceneGraph::software)
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else
        // Mesa keeps compiled shaders in the user's cache unless told not to.
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    // Nothing goes to disk, whatever renders: no cache of compiled shaders.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
}

// Qt's QML engine keeps what it compiles at run time in the user's cache
// (~/.cache/Lunotar/qmlcache/*.qmlc): Qt 6.11 compiles dozens of its own
// Quick Controls files so. From Qt 6.5 on, QML_DISK_CACHE=aot keeps only the
// code compiled into the program and Qt's modules, and neither reads nor
// writes a cache; Qt reads it (and QML_FORCE_DISK_CACHE, which would
// override it) once, when the engine loads its first document. So the two
// are set only until the engine has loaded the main window, and whatever is
// started later gets the environment as it was. Qt 6.4 has no such setting: its
// QML_DISABLE_DISK_CACHE also throws the compiled code away (all 41
// documents of the window compiled at every start, 12 ms more to the
// window); 6.4 compiles nothing at run time, and the Landlock layer from the
// first line refuses a cache anyway.
class QmlDiskCacheOff {
public:
    QmlDiskCacheOff() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        replace("QML_DISK_CACHE", "aot");
        replace("QML_FORCE_DISK_CACHE", nullptr);
#endif
    }
    ~QmlDiskCacheOff() {
        for (const Saved& saved : m_saved) {
            if (saved.value)
                qputenv(saved.name, *saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    QmlDiskCacheOff(const QmlDiskCacheOff&) = delete;
    QmlDiskCacheOff& operator=(const QmlDiskCacheOff&) = delete;

private:
    struct Saved {
        const char* name;
        std::optional<QByteArray> value;
    };

    [[maybe_unused]] void replace(const char* name, const char* value) {
        m_saved.push_back(
            {name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt});
        if (value != nullptr)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    std::vector<Saved> m_saved;
};

// What the desktop and the About window learn about the program.
void describeApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("Lunotar"));
    QGuiApplication::setApplicationVersion(QString::fromLatin1(projectVersion));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lunotar.lunotar"));
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

// After the first frame: Qt renders the icon from SVG in several sizes for
// the window manager (_NET_WM_ICON), and none of it is needed to draw the
// window. Shown windows take the application's icon when it changes.
void setProgramIcon() {
    if (QFile::exists(iconPath))
        QGuiApplication::setWindowIcon(QIcon(iconPath));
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

QWindow* mainWindowOf(const QQmlApplicationEngine& engine) {
    const QList<QObject*> roots = engine.rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QWindow*>(roots.constFirst());
}

void runAfterFirstFrame(QWindow& window, std::function<void()> action) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(&window);
    if (quickWindow == nullptr)
        return;
    QObject::connect(
        quickWindow, &QQuickWindow::frameSwapped, QCoreApplication::instance(),
        [action = std::move(action)] {
            // On the main thread, whichever thread swapped, and after the
            // frame's own notification is done.
            QMetaObject::invokeMethod(QCoreApplication::instance(), action, Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
}

} // namespace

int runLunotar(int argc, char* argv[], const RunOptions& options) {
    lockDownFromStart();
    if (!hasEnoughAddressSpace())
        return 1;
    keepRuntimeDirectoryFallbackOffDisk();
    keepFromStartingSessionBus();
    // Before the application object starts Qt's threads, so that no other
    // thread reads the environment while it grows.
    std::optional<QmlDiskCacheOff> diskCacheOff(std::in_place);
    std::optional<GuiStartGuard> startGuard(std::in_place);
    std::optional<GtkGlSuppression> gtkWithoutGl(std::in_place);
    chooseSceneGraph(options.sceneGraph);
    QGuiApplication app(argc, argv);
    gtkWithoutGl.reset();
    startGuard.reset();
    reportMissingImagePlugins();
    describeApplication();
    ReturnKeyFilter returnKeys;
    returnKeys.installOn(app);

    BootTimeScheduler scheduler;
    const std::unique_ptr<ClipboardService> clipboard = makeClipboardService(scheduler);
    AppServices services(options.randomPath ? kernelRandomSource(*options.randomPath)
                                            : systemRandomSource(),
                         *clipboard, scheduler, options.timings);
    // After the services, so that the QML side, which uses them, ends first
    // whichever way the program ends.
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // Runs before the engine goes at the end, whichever way that comes.
    const auto hideFirst = qScopeGuard([&engine] { hideItemsBeforeTeardown(engine.get()); });
    AppLifetime lifetime(*clipboard);
    const TerminationSignals signalQuit([] { QCoreApplication::quit(); });

    engine->setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(&services)}});
    engine->load(QUrl(QStringLiteral("qrc:/Lunotar/Main.qml")));
    diskCacheOff.reset();
    QWindow* mainWindow = mainWindowOf(*engine);
    if (mainWindow == nullptr)
        return 1;
    lockDownOnceShown(*mainWindow, options.afterLockdown);
    lifetime.watchMainWindow(mainWindow, [&engine] {
        // The close is still being delivered to the window: end it all once
        // that is done.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&engine] {
                hideItemsBeforeTeardown(engine.get());
                engine.reset();
            },
            Qt::QueuedConnection);
    });
    runAfterFirstFrame(*mainWindow, [afterwards = options.afterFirstFrame] {
        setProgramIcon();
        if (afterwards)
            afterwards();
    });
    return QGuiApplication::exec();
}

} // namespace lunotar

#include "hardening/StartupEnvironment.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace lunotar {

namespace {

// Not a transport libdbus knows, so connecting fails with an error at once;
// the autolaunch fallback is only taken when the address is not set at all.
constexpr char unusableBusAddress[] = "disabled:";

// The places libdbus 1.14 looks for a session bus before it autolaunches.
bool sessionBusIsReachable() {
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/bus"));
}

constexpr char gtkGlVariable[] = "GDK_GL";

constexpr char missingSessionText[] =
    "Lunotar braucht eine grafische Sitzung (X11 oder Wayland), aber es wurde keine "
    "gefunden.\nBitte Lunotar aus einer Desktop-Sitzung heraus starten.\n";

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
// Qt may already log from its own threads (the X event reader) while the
// application object is being made.
std::mutex heldMessagesMutex;
std::vector<HeldMessage>* heldMessages = nullptr;

void guardedStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The only fatal error while the application object is being made is
        // that no platform could be set up.
        std::fputs(missingSessionText, stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    std::unique_lock lock(heldMessagesMutex);
    if (heldMessages == nullptr) {
        // A late call from another thread, after the guard ended.
        lock.unlock();
        previousHandler(type, context, text);
        return;
    }
    heldMessages->push_back({type, QByteArray(context.category), text});
}

} // namespace

void keepFromStartingSessionBus() {
    if (!sessionBusIsReachable())
        qputenv("DBUS_SESSION_BUS_ADDRESS", unusableBusAddress);
}

void reportMissingImagePlugins() {
    if (QImageReader::supportedImageFormats().contains(QByteArrayLiteral("svg")))
        return;
    std::fputs("Lunotar: Qts SVG-Bildmodul fehlt, die Symbole des Fensters bleiben leer. "
               "Es kommt mit dem Paket qt6-svg-plugins (Debian 13) oder libqt6svg6 (Debian 12).\n",
               stderr);
}

GtkGlSuppression::GtkGlSuppression()
    : wasSet_(qEnvironmentVariableIsSet(gtkGlVariable))
    , previous_(qgetenv(gtkGlVariable)) {
    qputenv(gtkGlVariable, QByteArrayLiteral("disable"));
}

GtkGlSuppression::~GtkGlSuppression() {
    if (wasSet_)
        qputenv(gtkGlVariable, previous_);
    else
        qunsetenv(gtkGlVariable);
}

GuiStartGuard::GuiStartGuard() {
    heldMessages = new std::vector<HeldMessage>;
    previousHandler = qInstallMessageHandler(guardedStartHandler);
}

GuiStartGuard::~GuiStartGuard() {
    qInstallMessageHandler(previousHandler);
    const std::lock_guard lock(heldMessagesMutex);
    for (const HeldMessage& message : *heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
    delete heldMessages;
    heldMessages = nullptr;
}

} // namespace lunotar

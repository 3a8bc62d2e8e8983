// A Qt program that puts TEXT on the clipboard and exits while it still owns
// it, as any Qt program does. It is the control for the clipboard manager
// stand-in: Qt hands such a content over at exit, so the stand-in must record
// it; a test that sees no handover from Lunotar means something only because
// this one sees one.
//
// Usage: lunotar_clipboard_owner TEXT

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: lunotar_clipboard_owner TEXT\n", stderr);
        return 2;
    }
    QGuiApplication::clipboard()->setText(arguments.at(1), QClipboard::Clipboard);
    if (!QGuiApplication::clipboard()->ownsClipboard()) {
        std::fputs("could not take the clipboard\n", stderr);
        return 1;
    }
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QGuiApplication::exec();
}

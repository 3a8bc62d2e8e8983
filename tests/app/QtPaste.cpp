// A Qt program that pastes the clipboard as a Qt text field does (through
// QClipboard, on its own X connection) and prints what it got.
//
// Usage: lunotar_qt_paste
// Prints the text and exits with 0, or exits with 1 when there is none.

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
    if (text.isEmpty())
        return 1;
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
    return 0;
}

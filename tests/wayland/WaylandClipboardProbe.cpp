// A small Wayland client around WaylandClipboard, driven by the compositor
// tests: it copies on a key press like the program does, and on a line from
// stdin ("copy") like a copy started without an input event, which the
// compositor may ignore. It reports what it sees on stdout, one line each.

#include "app/AppLifetime.h"
#include "clipboard/ClipboardFactory.h"
#include "clipboard/WaylandClipboard.h"
#include "platform/BootClock.h"
#include "platform/BootTimeScheduler.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

void report(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Probe {
public:
    Probe(QString text, std::chrono::milliseconds delay)
        : m_text(std::move(text))
        , m_delay(delay) {}

    void copy() {
        const lunotar::CopyToken token = m_clipboard.copy(m_text);
        const auto copiedAt = lunotar::BootClock::now();
        m_scheduler.schedule(m_delay, [this, token] {
            // How long the clear holds the event loop: with data-control the
            // compositor has emptied the clipboard when it returns.
            const auto started = lunotar::BootClock::now();
            QElapsedTimer clearing;
            clearing.start();
            m_clipboard.clear(token);
            const double ms = static_cast<double>(clearing.nsecsElapsed()) / 1e6;
            report(QStringLiteral("deadline pending=%1 ms=%2 at=%3")
                       .arg(m_clipboard.isWaitingForFocus())
                       .arg(ms, 0, 'f', 3)
                       .arg(nanoseconds(started)));
        });
        // Times on CLOCK_BOOTTIME, the scheduler's clock, for a program that
        // races our deadline.
        report(QStringLiteral("copied at=%1").arg(nanoseconds(copiedAt)));
    }

    static qint64 nanoseconds(lunotar::BootClock::time_point time) {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch())
            .count();
    }

    void status() const {
        report(QStringLiteral("status owns=%1 taken=%2 pending=%3")
                   .arg(m_clipboard.holds(m_clipboard.lastCopy()))
                   .arg(m_clipboard.isCopyTaken())
                   .arg(m_clipboard.isWaitingForFocus()));
    }

    const QString& text() const { return m_text; }
    lunotar::WaylandClipboard& clipboard() { return m_clipboard; }
    lunotar::BootTimeScheduler& scheduler() { return m_scheduler; }

private:
    QString m_text;
    std::chrono::milliseconds m_delay;
    lunotar::BootTimeScheduler m_scheduler;
    lunotar::WaylandClipboard m_clipboard{lunotar::findClearRoute(m_scheduler), m_scheduler};
};

class ProbeWindow : public QRasterWindow {
public:
    explicit ProbeWindow(Probe& probe)
        : m_probe(probe) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x80, 0x50));
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_C)
            m_probe.copy();
        // Another program's copy of one text type alone, the shape of a
        // compositor's own copy (the test then stops this process, so that
        // nobody ever answers for it).
        if (event->key() == Qt::Key_H) {
            auto* data = new QMimeData;
            data->setData(QStringLiteral("text/plain;charset=utf-8"), m_probe.text().toUtf8());
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
            report(QStringLiteral("copied single"));
            // Out of the way, so that the focus goes back to the program
            // under test; the copy stays while this process is there. A
            // request to the compositor, never a wait for the window to go:
            // hiding a window can wait for a frame that a compositor no
            // longer sends it. The round trip makes sure the compositor has
            // the request before "hidden" is reported: the test stops this
            // process then, and a request still queued here would never
            // leave (a busy machine can delay the event loop's flush).
            QTimer::singleShot(200, this, [this] { minimise(); });
        }
        // What a text field does with a selection: it offers it as the
        // primary selection, inside the key press that made it.
        if (event->key() == Qt::Key_S) {
            QGuiApplication::clipboard()->setText(QStringLiteral("markiert"),
                                                  QClipboard::Selection);
            report(QStringLiteral("selected"));
        }
    }

public:
    // Asks the compositor to minimise the window, and says so once the
    // compositor has the request.
    void minimise() {
        showMinimized();
        QGuiApplication::sync();
        report(QStringLiteral("hidden"));
    }

private:
    Probe& m_probe;
};

} // namespace

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("clearing delay"), QStringLiteral("ms"),
                                         QStringLiteral("2000"));
    const QCommandLineOption textOption(QStringLiteral("text"), QStringLiteral("copied text"),
                                        QStringLiteral("text"), QStringLiteral("probe-secret"));
    parser.addOptions({delayOption, textOption});
    parser.process(app);

    Probe probe(parser.value(textOption),
                std::chrono::milliseconds(parser.value(delayOption).toLongLong()));
    ProbeWindow window(probe);
    window.resize(400, 300);
    // The program's own rules for closing and quitting.
    lunotar::AppLifetime lifetime(probe.clipboard());
    lifetime.watchMainWindow(&window, [] {});
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, [](QWindow* focused) {
        report(focused ? QStringLiteral("focus in") : QStringLiteral("focus out"));
    });
    window.show();

    // Commands arrive one line at a time; read(2) keeps nothing buffered
    // behind the notifier's back.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, count);
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (command == "copy")
                probe.copy();
            else if (command == "status")
                probe.status();
            else if (command == "close")
                window.close();
            else if (command == "minimise")
                window.minimise();
            else if (command == "quit")
                QCoreApplication::quit();
        }
    });
    return QGuiApplication::exec();
}

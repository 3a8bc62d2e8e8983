#include "app/AppLifetime.h"

#include "FakeClipboard.h"
#include "ManualScheduler.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest>
#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using lunotar::AppLifetime;

// What happened to the clipboard before the quit.
using ClipboardHistory = std::function<void(lunotar::FakeClipboard&)>;
Q_DECLARE_METATYPE(ClipboardHistory)

namespace {

// A main window whose own close handler says no, as a window asking "really
// close?" would.
class StubbornWindow : public QWindow {
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

class AppLifetimeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void closeQuitsOnceNoClearIsToCome_data();
    void closeQuitsOnceNoClearIsToCome();
    void anotherProgramsCopyEndsTheWait();
    void refusedCloseEndsNothing();
    void closeEmptiesOnlyWhereNoLaterClearCanCome_data();
    void closeEmptiesOnlyWhereNoLaterClearCanCome();

    void quitEmptiesOnlyOurCopy_data();
    void quitEmptiesOnlyOurCopy();
    void windowsClosedAfterTheExitAreNoClose();
    void quitDoesNotWaitForPendingTasks();
    void defaultQuitEndsTheEventLoopWhenTheLastTaskHasRun();

private:
    AppLifetime& makeLifetime(AppLifetime::Action quit);
    AppLifetime& makeLoggingLifetime();
    void showAndWatch(QWindow& window);
    void copyWithTasks(const QString& text);
    // Lets `step` run inside a real QCoreApplication::exec() and returns its
    // result once something quits it; a missed quit ends the loop with 99.
    static int runEventLoop(const std::function<void()>& step);

    std::unique_ptr<lunotar::FakeClipboard> m_clipboard;
    std::unique_ptr<lunotar::ManualScheduler> m_scheduler;
    std::unique_ptr<AppLifetime> m_lifetime;
    std::unique_ptr<QWindow> m_window;
    QStringList m_log;
};

void AppLifetimeTest::init() {
    m_clipboard = std::make_unique<lunotar::FakeClipboard>();
    m_scheduler = std::make_unique<lunotar::ManualScheduler>();
    m_window = std::make_unique<QWindow>();
    m_log.clear();
}

void AppLifetimeTest::cleanup() {
    m_lifetime.reset();
    m_window.reset();
    m_scheduler.reset();
    m_clipboard.reset();
}

AppLifetime& AppLifetimeTest::makeLifetime(AppLifetime::Action quit) {
    m_lifetime = std::make_unique<AppLifetime>(*m_clipboard, std::move(quit));
    return *m_lifetime;
}

AppLifetime& AppLifetimeTest::makeLoggingLifetime() {
    return makeLifetime([this] { m_log << QStringLiteral("quit"); });
}

void AppLifetimeTest::showAndWatch(QWindow& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    m_lifetime->watchMainWindow(&window, [this] { m_log << QStringLiteral("tearDown"); });
}

int AppLifetimeTest::runEventLoop(const std::function<void()>& step) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10s);
    QTimer::singleShot(0, step);
    return QCoreApplication::exec();
}

void AppLifetimeTest::copyWithTasks(const QString& text) {
    // What the view model does: a clear at the deadline, and the feedback,
    // which holds nothing.
    const lunotar::CopyToken token = m_clipboard->copy(text);
    m_scheduler->schedule(30s, [this, token] { m_clipboard->clear(token); });
    m_scheduler->schedule(1400ms, [] {});
}

void AppLifetimeTest::closeQuitsOnceNoClearIsToCome_data() {
    // Copies at these times (ms before the close, the first at 0).
    QTest::addColumn<QList<int>>("copiesMs");
    // Steps of the clock after the close, and how many of them pass before
    // the quit; 0: at the close.
    QTest::addColumn<QList<int>>("stepsMs");
    QTest::addColumn<int>("stepsBeforeQuit");

    QTest::addRow("nothing copied") << QList<int>{} << QList<int>{30000} << 0;
    // Not held by the feedback's 1.4 s.
    QTest::addRow("a copy") << QList<int>{0} << QList<int>{1400, 28599, 1, 5000} << 3;
    QTest::addRow("two copies 10 s apart")
        << QList<int>{0, 10000} << QList<int>{20000, 9999, 1} << 3;
}

void AppLifetimeTest::closeQuitsOnceNoClearIsToCome() {
    QFETCH(QList<int>, copiesMs);
    QFETCH(QList<int>, stepsMs);
    QFETCH(int, stepsBeforeQuit);

    makeLoggingLifetime();
    int now = 0;
    for (int at : copiesMs) {
        m_scheduler->advance(std::chrono::milliseconds{at - now});
        now = at;
        copyWithTasks(QStringLiteral("Kopie %1").arg(at));
    }
    showAndWatch(*m_window);

    m_window->close();
    // The window's side ends with the window, whatever is still to come.
    const QStringList closed{QStringLiteral("tearDown")};
    const QStringList quit{QStringLiteral("tearDown"), QStringLiteral("quit")};
    QCOMPARE(m_log, stepsBeforeQuit == 0 ? quit : closed);
    for (qsizetype step = 0; step < stepsMs.size(); ++step) {
        m_scheduler->advance(std::chrono::milliseconds{stepsMs[step]});
        QCOMPARE(m_log, step + 1 >= stepsBeforeQuit ? quit : closed);
    }
    QVERIFY(m_clipboard->isEmpty());
}

void AppLifetimeTest::anotherProgramsCopyEndsTheWait() {
    makeLoggingLifetime();
    copyWithTasks(QStringLiteral("Kx7#pq"));
    showAndWatch(*m_window);
    m_window->close();
    QCOMPARE(m_log, QStringList{QStringLiteral("tearDown")});

    // Our deadline would leave it alone: nothing is left to wait for.
    m_clipboard->foreignCopy(QStringLiteral("Einkaufsliste"));
    QCOMPARE(m_log, (QStringList{QStringLiteral("tearDown"), QStringLiteral("quit")}));
    m_scheduler->advance(30s);
    QCOMPARE(m_clipboard->text(), QStringLiteral("Einkaufsliste"));
}

void AppLifetimeTest::refusedCloseEndsNothing() {
    makeLoggingLifetime();
    StubbornWindow window;
    showAndWatch(window);

    window.close();
    m_scheduler->advance(1s);
    QVERIFY(window.isVisible());
    QCOMPARE(m_log, QStringList{});
}

void AppLifetimeTest::closeEmptiesOnlyWhereNoLaterClearCanCome_data() {
    QTest::addColumn<bool>("canClearInBackground");
    QTest::addColumn<ClipboardHistory>("before");
    QTest::addColumn<QString>("textAfterClose");
    // Whether the process still waits for a clear after the close.
    QTest::addColumn<bool>("waits");

    const ClipboardHistory ours = [](auto& c) { c.copy(QStringLiteral("Kx7#pq")); };
    const ClipboardHistory theirs = [](auto& c) {
        c.copy(QStringLiteral("Kx7#pq"));
        c.foreignCopy(QStringLiteral("Einkaufsliste"));
    };
    // X11, and Wayland with data-control or Xwayland: the clear at the
    // deadline empties it later, after the window.
    QTest::addRow("in the background, our copy")
        << true << ours << QStringLiteral("Kx7#pq") << true;
    // weston, a sandbox: no clear is taken without the window, so it goes at
    // the close, and nothing is left to wait for.
    QTest::addRow("only with the window, our copy") << false << ours << QString() << false;
    QTest::addRow("only with the window, another program's copy")
        << false << theirs << QStringLiteral("Einkaufsliste") << false;
}

void AppLifetimeTest::closeEmptiesOnlyWhereNoLaterClearCanCome() {
    QFETCH(bool, canClearInBackground);
    QFETCH(ClipboardHistory, before);
    QFETCH(QString, textAfterClose);
    QFETCH(bool, waits);

    m_clipboard->setCanClearInBackground(canClearInBackground);
    // Where clears need the window, a deadline would wait for the focus.
    m_clipboard->setDeadlineWaits(!canClearInBackground);
    makeLoggingLifetime();
    before(*m_clipboard);
    showAndWatch(*m_window);

    // While the window still handles the close, it still has the focus.
    bool emptiedBeforeTheWindowSawIt = false;
    QObject::connect(m_window.get(), &QWindow::visibleChanged,
                     [&] { emptiedBeforeTheWindowSawIt = m_clipboard->isEmpty(); });
    m_window->close();
    QCOMPARE(m_clipboard->text(), textAfterClose);
    QCOMPARE(emptiedBeforeTheWindowSawIt, textAfterClose.isEmpty());
    const QStringList closed{QStringLiteral("tearDown")};
    const QStringList quit{QStringLiteral("tearDown"), QStringLiteral("quit")};
    QCOMPARE(m_log, waits ? closed : quit);
}

void AppLifetimeTest::quitEmptiesOnlyOurCopy_data() {
    QTest::addColumn<ClipboardHistory>("before");
    QTest::addColumn<QString>("textAfterQuit");
    QTest::addColumn<int>("clearsByQuit");

    QTest::addRow("our copy") << ClipboardHistory{[](auto& c) { c.copy(QStringLiteral("Kx7#pq")); }}
                              << QString() << 1;
    QTest::addRow("another program's copy after ours") << ClipboardHistory{[](auto& c) {
        c.copy(QStringLiteral("Kx7#pq"));
        c.foreignCopy(QStringLiteral("Einkaufsliste"));
    }} << QStringLiteral("Einkaufsliste") << 0;
    QTest::addRow("our copy, already emptied by its clearing") << ClipboardHistory{[](auto& c) {
        c.copy(QStringLiteral("Kx7#pq"));
        c.clear(c.lastCopy());
    }} << QString() << 0;
    QTest::addRow("nothing copied") << ClipboardHistory{[](auto&) {}} << QString() << 0;
}

void AppLifetimeTest::quitEmptiesOnlyOurCopy() {
    QFETCH(ClipboardHistory, before);
    QFETCH(QString, textAfterQuit);
    QFETCH(int, clearsByQuit);

    makeLifetime(AppLifetime::defaultQuit());
    before(*m_clipboard);
    const int clearsBefore = m_clipboard->clearCount();

    // Through a real exec(), so that it is aboutToQuit that triggers it.
    QCOMPARE(runEventLoop([] { QCoreApplication::quit(); }), 0);
    QCOMPARE(m_clipboard->text(), textAfterQuit);
    QCOMPARE(m_clipboard->clearCount() - clearsBefore, clearsByQuit);
}

void AppLifetimeTest::windowsClosedAfterTheExitAreNoClose() {
    makeLoggingLifetime();
    showAndWatch(*m_window);
    // exit(), unlike quit(), leaves the windows open: they go only with the
    // QML engine on the way out, which must not start a second tear-down of
    // what is already being destroyed.
    QCOMPARE(runEventLoop([] { QCoreApplication::exit(0); }), 0);

    m_window->close();
    m_window.reset();
    QCOMPARE(m_log, QStringList{});
}

void AppLifetimeTest::quitDoesNotWaitForPendingTasks() {
    makeLifetime(AppLifetime::defaultQuit());
    m_clipboard->copy(QStringLiteral("Kx7#pq"));
    m_scheduler->schedule(30s, [] {});
    showAndWatch(*m_window);

    // Qt's quit() closes the windows first, so it passes through the main
    // window's close as well; the pending task must not hold it up.
    QCOMPARE(runEventLoop([] { QCoreApplication::quit(); }), 0);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{1});
}

void AppLifetimeTest::defaultQuitEndsTheEventLoopWhenTheLastTaskHasRun() {
    makeLifetime(AppLifetime::defaultQuit());
    const lunotar::CopyToken token = m_clipboard->copy(QStringLiteral("Kx7#pq"));
    m_scheduler->schedule(30s, [this, token] { m_clipboard->clear(token); });
    showAndWatch(*m_window);
    // Left to Qt, closing the last window would end the loop before the task.
    QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

    const int result = runEventLoop([this] {
        m_window->close();
        // The password must survive the close: it is pasted after it.
        QCOMPARE(m_clipboard->text(), QStringLiteral("Kx7#pq"));
        m_scheduler->advance(30s);
    });
    QCOMPARE(result, 0);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_clipboard->clearCount(), 1);
}

QTEST_MAIN(AppLifetimeTest)
#include "AppLifetimeTest.moc"

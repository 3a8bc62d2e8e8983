#include "platform/QtClipboard.h"

#include "platform/BootTimeScheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using lunotar::BootTimeScheduler;
using lunotar::QtClipboard;

namespace {

constexpr int waitLimitMs = 5000;

enum class Selection { Clipboard, Primary };

QString selectionName(Selection selection) {
    return selection == Selection::Clipboard ? QStringLiteral("clipboard")
                                             : QStringLiteral("primary");
}

// What another program gets when it pastes.
struct Paste {
    bool finished = false;
    int exitCode = -1;
    QByteArray data;

    static Paste text(const QByteArray& data) { return {true, 0, data}; }
    // xclip exits with 1 when no program holds the selection.
    static Paste nothing() { return {true, 1, {}}; }
    bool operator==(const Paste&) const = default;
};

char* toString(const Paste& paste) {
    if (!paste.finished)
        return qstrdup("xclip did not finish");
    return qstrdup(
        ("exit " + QByteArray::number(paste.exitCode) + ", \"" + paste.data + '"').constData());
}

Paste paste(Selection selection, const QString& target = {}) {
    QStringList arguments{"-o", "-selection", selectionName(selection)};
    if (!target.isEmpty())
        arguments << "-t" << target;
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(QStringLiteral("xclip"), arguments);
    // The event loop has to run meanwhile: while the clipboard is ours, it is
    // this process that answers xclip's request.
    if (!finished.wait(waitLimitMs)) {
        xclip.kill();
        xclip.waitForFinished(waitLimitMs);
        return {};
    }
    return {true, xclip.exitCode(), xclip.readAllStandardOutput()};
}

// Another program copying: xclip takes the selection and serves it until it
// loses it to someone else (then it exits) or until this object goes.
class ForeignCopy {
public:
    ForeignCopy(Selection selection, const QByteArray& text) {
        // -quiet keeps xclip in the foreground, where QProcess can stop it;
        // by default it forks into the background and would outlive the test.
        m_xclip.setStandardOutputFile(QProcess::nullDevice());
        m_xclip.setStandardErrorFile(QProcess::nullDevice());
        m_xclip.start(QStringLiteral("xclip"),
                      {"-i", "-selection", selectionName(selection), "-quiet"});
        m_xclip.write(text);
        m_xclip.closeWriteChannel();
    }
    ~ForeignCopy() {
        if (m_xclip.state() == QProcess::NotRunning)
            return;
        m_xclip.kill();
        m_xclip.waitForFinished(waitLimitMs);
    }
    ForeignCopy(const ForeignCopy&) = delete;
    ForeignCopy& operator=(const ForeignCopy&) = delete;

private:
    QProcess m_xclip;
};

} // namespace

class QtClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyIsReadableByOtherPrograms_data();
    void copyIsReadableByOtherPrograms();
    void primarySelectionIsUntouched();
    void foreignCopyTakesOver();
    void copyThatEmptiesFirstTakesOver();
    void ownSelectionIsWithdrawn();
    void clearIfUnchanged_data();
    void clearIfUnchanged();
    void everyWriteMovesTheRevisionOnce_data();
    void everyWriteMovesTheRevisionOnce();
    void clearMovesTheRevisionOnce();
    void scheduledClearing_data();
    void scheduledClearing();

private:
    std::unique_ptr<QtClipboard> m_clipboard;
};

void QtClipboardTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
             "xclip is not installed; it plays the other program");
}

void QtClipboardTest::init() {
    // A test that starts with something on the clipboard proves nothing.
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
    m_clipboard = std::make_unique<QtClipboard>();
}

void QtClipboardTest::cleanup() {
    m_clipboard.reset();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

void QtClipboardTest::copyIsReadableByOtherPrograms_data() {
    QTest::addColumn<QString>("text");
    QTest::addRow("letters, digits, symbols") << QStringLiteral("aB3$x!9;Qz-_#");
    QTest::addRow("umlauts and sharp s") << QStringLiteral("Grüße-aus-Köln-Straße");
    QTest::addRow("passphrase with spaces") << QStringLiteral("Baum Haus Sonne 42");
}

void QtClipboardTest::copyIsReadableByOtherPrograms() {
    QFETCH(QString, text);
    m_clipboard->writeText(text);
    const auto revision = m_clipboard->changeCount();
    QVERIFY(m_clipboard->holdsOwnCopy());

    QCOMPARE(paste(Selection::Clipboard), Paste::text(text.toUtf8()));
    const Paste targets = paste(Selection::Clipboard, QStringLiteral("TARGETS"));
    QVERIFY2(targets.data.split('\n').contains("x-kde-passwordManagerHint"), targets.data);
    QCOMPARE(paste(Selection::Clipboard, QStringLiteral("x-kde-passwordManagerHint")),
             Paste::text("secret"));

    // Being read is no change.
    QCOMPARE(m_clipboard->changeCount(), revision);
    QVERIFY(m_clipboard->holdsOwnCopy());
}

void QtClipboardTest::primarySelectionIsUntouched() {
    QSignalSpy selectionChanged(QGuiApplication::clipboard(), &QClipboard::selectionChanged);
    ForeignCopy selected(Selection::Primary, "selected before");
    QTRY_COMPARE_WITH_TIMEOUT(paste(Selection::Primary), Paste::text("selected before"),
                              waitLimitMs);

    m_clipboard->writeText(QStringLiteral("ours"));
    const auto revision = m_clipboard->changeCount();
    QCOMPARE(paste(Selection::Primary), Paste::text("selected before"));

    // Another program selecting text changes nothing on the clipboard.
    const auto selectionChangesBefore = selectionChanged.count();
    ForeignCopy selectedLater(Selection::Primary, "selected later");
    QTRY_VERIFY_WITH_TIMEOUT(selectionChanged.count() > selectionChangesBefore, waitLimitMs);
    QCOMPARE(m_clipboard->changeCount(), revision);
    QVERIFY(m_clipboard->holdsOwnCopy());

    m_clipboard->clearIfUnchanged(revision);
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
    QCOMPARE(paste(Selection::Primary), Paste::text("selected later"));
}

void QtClipboardTest::foreignCopyTakesOver() {
    m_clipboard->writeText(QStringLiteral("ours"));
    const auto ours = m_clipboard->changeCount();

    ForeignCopy theirs(Selection::Clipboard, "theirs");
    QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->changeCount() != ours, waitLimitMs);
    QVERIFY(!m_clipboard->holdsOwnCopy());
    const auto afterTakeover = m_clipboard->changeCount();

    m_clipboard->clearIfUnchanged(ours);
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));
    // Not ours, so not even the current revision clears it.
    m_clipboard->clearIfUnchanged(afterTakeover);
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));
    QCOMPARE(m_clipboard->changeCount(), afterTakeover);

    // Copying again makes it ours under a revision not seen before.
    m_clipboard->writeText(QStringLiteral("ours again"));
    QVERIFY(m_clipboard->changeCount() != ours);
    QVERIFY(m_clipboard->changeCount() != afterTakeover);
    QVERIFY(m_clipboard->holdsOwnCopy());
    QCOMPARE(paste(Selection::Clipboard), Paste::text("ours again"));
}

// Another program that empties the clipboard before it copies: Qt hears
// "owner None" first, which on its own does not end its claim.
void QtClipboardTest::copyThatEmptiesFirstTakesOver() {
    m_clipboard->writeText(QStringLiteral("ours"));
    const auto ours = m_clipboard->changeCount();

    QProcess other;
    other.start(QStringLiteral(LUNOTAR_EMPTY_THEN_COPY), {QStringLiteral("theirs")});
    const auto stopOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(waitLimitMs);
    });
    QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), waitLimitMs);
    QCOMPARE(other.readLine().trimmed(), QByteArray("copied"));

    QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->changeCount() != ours, waitLimitMs);
    QVERIFY(!m_clipboard->holdsOwnCopy());
    // Qt itself no longer claims the clipboard, so it serves nothing of ours
    // and hands nothing to a clipboard manager at exit.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), waitLimitMs);

    m_clipboard->clearIfUnchanged(ours);
    m_clipboard->releaseOwnCopy();
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));
    QCOMPARE(other.state(), QProcess::Running);
}

void QtClipboardTest::ownSelectionIsWithdrawn() {
    // What a text field does with a mouse selection.
    QGuiApplication::clipboard()->setText(QStringLiteral("markiert"), QClipboard::Selection);
    QCOMPARE(paste(Selection::Primary), Paste::nothing());
    QVERIFY(!QGuiApplication::clipboard()->ownsSelection());

    // Another program's selection stays, also once we have heard of it.
    QSignalSpy selectionChanged(QGuiApplication::clipboard(), &QClipboard::selectionChanged);
    ForeignCopy selected(Selection::Primary, "anderswo markiert");
    QTRY_VERIFY_WITH_TIMEOUT(selectionChanged.count() > 0, waitLimitMs);
    QCOMPARE(paste(Selection::Primary), Paste::text("anderswo markiert"));
}

void QtClipboardTest::clearIfUnchanged_data() {
    QTest::addColumn<int>("revisionOffset");
    QTest::addColumn<bool>("clears");
    QTest::addRow("the copy's revision") << 0 << true;
    QTest::addRow("a revision before the copy") << -1 << false;
    QTest::addRow("a revision after the copy") << 1 << false;
}

void QtClipboardTest::clearIfUnchanged() {
    QFETCH(int, revisionOffset);
    QFETCH(bool, clears);
    m_clipboard->writeText(QStringLiteral("Kennwort"));
    const auto copy = m_clipboard->changeCount();

    m_clipboard->clearIfUnchanged(copy + revisionOffset);
    QCOMPARE(paste(Selection::Clipboard), clears ? Paste::nothing() : Paste::text("Kennwort"));
    QCOMPARE(m_clipboard->holdsOwnCopy(), !clears);
    QCOMPARE(m_clipboard->changeCount() != copy, clears);
}

void QtClipboardTest::everyWriteMovesTheRevisionOnce_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("same text twice") << QStringLiteral("gleich") << QStringLiteral("gleich");
    QTest::addRow("different texts") << QStringLiteral("erstens") << QStringLiteral("zweitens");
}

void QtClipboardTest::everyWriteMovesTheRevisionOnce() {
    QFETCH(QString, first);
    QFETCH(QString, second);
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);

    m_clipboard->writeText(first);
    const auto firstCopy = m_clipboard->changeCount();
    m_clipboard->writeText(second);
    const auto secondCopy = m_clipboard->changeCount();
    QVERIFY2(changed.count() >= 2, "Qt reported no change for our own writes: nothing to test");
    QCOMPARE(secondCopy, firstCopy + 1);

    // Anything Qt reports later about our own copy arrives during the round trip.
    QCOMPARE(paste(Selection::Clipboard), Paste::text(second.toUtf8()));
    QCOMPARE(m_clipboard->changeCount(), secondCopy);
    QVERIFY(m_clipboard->holdsOwnCopy());

    // The first copy's clearing leaves the second copy alone; the second's clears it.
    m_clipboard->clearIfUnchanged(firstCopy);
    QCOMPARE(paste(Selection::Clipboard), Paste::text(second.toUtf8()));
    m_clipboard->clearIfUnchanged(secondCopy);
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
}

void QtClipboardTest::clearMovesTheRevisionOnce() {
    m_clipboard->writeText(QStringLiteral("wird geleert"));
    const auto copy = m_clipboard->changeCount();
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);

    m_clipboard->clearContents();
    const auto cleared = m_clipboard->changeCount();
    QCOMPARE(cleared, copy + 1);
    QVERIFY(!m_clipboard->holdsOwnCopy());
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());

    // On X11 Qt reports the clear once more, later, as news from the server;
    // that is still our own clear and no further change.
    QTRY_VERIFY2_WITH_TIMEOUT(changed.count() >= 2, "Qt's late report of the clear never came",
                              waitLimitMs);
    QCOMPARE(m_clipboard->changeCount(), cleared);
}

namespace {
enum class Meanwhile { Nothing, ForeignCopy, CopyAgain };
}

void QtClipboardTest::scheduledClearing_data() {
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing left
    QTest::addRow("nothing else copied") << Meanwhile::Nothing << QByteArray();
    QTest::addRow("another program copied") << Meanwhile::ForeignCopy << QByteArray("theirs");
    QTest::addRow("copied again") << Meanwhile::CopyAgain << QByteArray("zweite Kopie");
}

void QtClipboardTest::scheduledClearing() {
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QByteArray, expected);
    BootTimeScheduler scheduler;
    QCOMPARE(scheduler.wakeSource(), BootTimeScheduler::WakeSource::TimerFd);
    QSignalSpy drained(&scheduler, &BootTimeScheduler::drained);

    m_clipboard->writeText(QStringLiteral("erste Kopie"));
    const auto revision = m_clipboard->changeCount();
    // The task carries the revision of its copy, not the clipboard's later one.
    lunotar::ClipboardService* clipboard = m_clipboard.get();
    const auto clearing = [clipboard, revision] { clipboard->clearIfUnchanged(revision); };

    std::optional<ForeignCopy> foreign;
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::ForeignCopy:
        foreign.emplace(Selection::Clipboard, "theirs");
        QTRY_VERIFY_WITH_TIMEOUT(m_clipboard->changeCount() != revision, waitLimitMs);
        break;
    case Meanwhile::CopyAgain:
        m_clipboard->writeText(QStringLiteral("zweite Kopie"));
        break;
    }
    scheduler.schedule(30ms, clearing);

    QVERIFY(drained.wait(waitLimitMs));
    QCOMPARE(paste(Selection::Clipboard),
             expected.isEmpty() ? Paste::nothing() : Paste::text(expected));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("QtClipboardTest needs an X server, and DISPLAY is not set.\n"
                   "Run it through scripts/test, or on a private X server: "
                   "python3 tests/harness display -- build/bin/QtClipboardTest\n",
                   stderr);
        return 1;
    }
    // xclip speaks X11 only, so the clipboard under test has to be the X11 one.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QtClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QtClipboardTest.moc"

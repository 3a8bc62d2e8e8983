#include "clipboard/X11Clipboard.h"

#include "XcbTools.h"
#include "clipboard/ClipboardKeepers.h"
#include "platform/BootTimeScheduler.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace std::chrono_literals;
using lunotar::BootTimeScheduler;
using lunotar::CopyToken;
using lunotar::X11Clipboard;
namespace xcbtools = lunotar::xcbtools;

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

// `program` is xclip, or a copy of it under another name.
Paste paste(Selection selection, const QString& target = {},
            const QString& program = QStringLiteral("xclip")) {
    QStringList arguments{"-o", "-selection", selectionName(selection)};
    if (!target.isEmpty())
        arguments << "-t" << target;
    QProcess xclip;
    QSignalSpy finished(&xclip, &QProcess::finished);
    xclip.start(program, arguments);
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

// The per-copy marker types among a TARGETS list.
QList<QByteArray> markersIn(const QByteArray& targets) {
    QList<QByteArray> markers;
    for (const QByteArray& target : targets.split('\n')) {
        if (target.startsWith("application/x-lunotar-copy-") && target.size() == 27 + 32)
            markers << target;
    }
    return markers;
}

} // namespace

class X11ClipboardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copyIsReadableByOtherPrograms_data();
    void copyIsReadableByOtherPrograms();
    void everyCopyHasItsOwnMarker();
    void primarySelectionIsUntouched();
    void foreignCopyTakesOver();
    void copyThatEmptiesFirstTakesOver();
    void ownSelectionIsWithdrawn();
    void clearByToken_data();
    void clearByToken();
    void everyCopyHasItsOwnToken_data();
    void everyCopyHasItsOwnToken();
    void clearIsFinal();
    void clearNeverTakesALaterCopy();
    void scheduledClearing_data();
    void scheduledClearing();
    void keepersGetNoText_data();
    void keepersGetNoText();
    void keeperTable_data();
    void keeperTable();
    void clipboardManagerGetsNoText();
    void multipleTargetsInOneRequest();
    void clearRacingAForeignCopy();

private:
    std::unique_ptr<X11Clipboard> m_clipboard;
};

void X11ClipboardTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
             "xclip is not installed; it plays the other program");
}

void X11ClipboardTest::init() {
    // A test that starts with something on the clipboard proves nothing.
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
    m_clipboard = std::make_unique<X11Clipboard>();
}

void X11ClipboardTest::cleanup() {
    m_clipboard.reset();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard())
        clipboard->clear(QClipboard::Clipboard);
}

void X11ClipboardTest::copyIsReadableByOtherPrograms_data() {
    QTest::addColumn<QString>("text");
    QTest::addRow("letters, digits, symbols") << QStringLiteral("aB3$x!9;Qz-_#");
    QTest::addRow("umlauts and sharp s") << QStringLiteral("Grüße-aus-Köln-Straße");
    QTest::addRow("passphrase with spaces") << QStringLiteral("Baum Haus Sonne 42");
}

void X11ClipboardTest::copyIsReadableByOtherPrograms() {
    QFETCH(QString, text);
    const CopyToken token = m_clipboard->copy(text);
    QVERIFY(m_clipboard->holds(token));
    QCOMPARE(m_clipboard->lastCopy(), token);

    QCOMPARE(paste(Selection::Clipboard), Paste::text(text.toUtf8()));
    // A text field of ours pastes through Qt, which asks our own window.
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
    const Paste targets = paste(Selection::Clipboard, QStringLiteral("TARGETS"));
    QVERIFY2(targets.data.split('\n').contains("x-kde-passwordManagerHint"), targets.data);
    QCOMPARE(paste(Selection::Clipboard, QStringLiteral("x-kde-passwordManagerHint")),
             Paste::text("secret"));
    // The marker of this copy, readable by anyone without asking for data.
    const QList<QByteArray> markers = markersIn(targets.data);
    QCOMPARE(markers.size(), 1);

    // Being read is no change.
    QVERIFY(m_clipboard->holds(token));
    QVERIFY(m_clipboard->pendingClear().isPending());
}

void X11ClipboardTest::everyCopyHasItsOwnMarker() {
    m_clipboard->copy(QStringLiteral("gleich"));
    const QList<QByteArray> first =
        markersIn(paste(Selection::Clipboard, QStringLiteral("TARGETS")).data);
    m_clipboard->copy(QStringLiteral("gleich"));
    const QList<QByteArray> second =
        markersIn(paste(Selection::Clipboard, QStringLiteral("TARGETS")).data);
    QCOMPARE(first.size(), 1);
    QCOMPARE(second.size(), 1);
    QVERIFY(first != second);
}

void X11ClipboardTest::primarySelectionIsUntouched() {
    QSignalSpy selectionChanged(QGuiApplication::clipboard(), &QClipboard::selectionChanged);
    ForeignCopy selected(Selection::Primary, "selected before");
    QTRY_COMPARE_WITH_TIMEOUT(paste(Selection::Primary), Paste::text("selected before"),
                              waitLimitMs);

    const CopyToken token = m_clipboard->copy(QStringLiteral("ours"));
    QCOMPARE(paste(Selection::Primary), Paste::text("selected before"));

    // Another program selecting text changes nothing on the clipboard.
    const auto selectionChangesBefore = selectionChanged.count();
    ForeignCopy selectedLater(Selection::Primary, "selected later");
    QTRY_VERIFY_WITH_TIMEOUT(selectionChanged.count() > selectionChangesBefore, waitLimitMs);
    QVERIFY(m_clipboard->holds(token));

    m_clipboard->clear(token);
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
    QCOMPARE(paste(Selection::Primary), Paste::text("selected later"));
}

void X11ClipboardTest::foreignCopyTakesOver() {
    const CopyToken ours = m_clipboard->copy(QStringLiteral("ours"));
    QSignalSpy settled(&m_clipboard->pendingClear(), &lunotar::PendingClear::settled);

    ForeignCopy theirs(Selection::Clipboard, "theirs");
    QTRY_VERIFY_WITH_TIMEOUT(!m_clipboard->holds(ours), waitLimitMs);
    // No clear of ours is to come once the clipboard is someone else's.
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, waitLimitMs);
    QVERIFY(!m_clipboard->pendingClear().isPending());

    m_clipboard->clear(ours);
    m_clipboard->clearOnQuit();
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));

    // Copying again makes it ours under a token not seen before.
    const CopyToken again = m_clipboard->copy(QStringLiteral("ours again"));
    QVERIFY(again != ours);
    QVERIFY(m_clipboard->holds(again));
    QVERIFY(!m_clipboard->holds(ours));
    QCOMPARE(paste(Selection::Clipboard), Paste::text("ours again"));
}

// Another program that empties the clipboard before it copies: Qt hears
// "owner None" first, which on its own does not end its claim.
void X11ClipboardTest::copyThatEmptiesFirstTakesOver() {
    const CopyToken ours = m_clipboard->copy(QStringLiteral("ours"));

    QProcess other;
    other.start(QStringLiteral(LUNOTAR_EMPTY_THEN_COPY), {QStringLiteral("theirs")});
    const auto stopOther = qScopeGuard([&other] {
        other.kill();
        other.waitForFinished(waitLimitMs);
    });
    QTRY_VERIFY_WITH_TIMEOUT(other.canReadLine(), waitLimitMs);
    QCOMPARE(other.readLine().trimmed(), QByteArray("copied"));

    QTRY_VERIFY_WITH_TIMEOUT(!m_clipboard->holds(ours), waitLimitMs);
    // Qt itself no longer claims the clipboard, so it serves nothing of ours
    // and hands nothing to a clipboard manager at exit.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), waitLimitMs);

    m_clipboard->clear(ours);
    m_clipboard->clearOnQuit();
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));
    QCOMPARE(other.state(), QProcess::Running);
}

void X11ClipboardTest::ownSelectionIsWithdrawn() {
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

void X11ClipboardTest::clearByToken_data() {
    QTest::addColumn<int>("revisionOffset");
    QTest::addColumn<bool>("clears");
    QTest::addRow("the copy's token") << 0 << true;
    QTest::addRow("a token before the copy") << -1 << false;
    QTest::addRow("a token after the copy") << 1 << false;
}

void X11ClipboardTest::clearByToken() {
    QFETCH(int, revisionOffset);
    QFETCH(bool, clears);
    const CopyToken copy = m_clipboard->copy(QStringLiteral("Kennwort"));

    m_clipboard->clear(CopyToken{copy.revision + revisionOffset});
    QCOMPARE(paste(Selection::Clipboard), clears ? Paste::nothing() : Paste::text("Kennwort"));
    QCOMPARE(m_clipboard->holds(copy), !clears);
    QCOMPARE(m_clipboard->pendingClear().isPending(), !clears);
}

void X11ClipboardTest::everyCopyHasItsOwnToken_data() {
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addRow("same text twice") << QStringLiteral("gleich") << QStringLiteral("gleich");
    QTest::addRow("different texts") << QStringLiteral("erstens") << QStringLiteral("zweitens");
}

void X11ClipboardTest::everyCopyHasItsOwnToken() {
    QFETCH(QString, first);
    QFETCH(QString, second);

    const CopyToken firstCopy = m_clipboard->copy(first);
    const CopyToken secondCopy = m_clipboard->copy(second);
    QVERIFY(firstCopy != secondCopy);

    // Anything Qt reports later about our own copy arrives during the round trip.
    QCOMPARE(paste(Selection::Clipboard), Paste::text(second.toUtf8()));
    QVERIFY(m_clipboard->holds(secondCopy));
    QVERIFY(!m_clipboard->holds(firstCopy));

    // The first copy's clearing leaves the second copy alone; the second's clears it.
    m_clipboard->clear(firstCopy);
    QCOMPARE(paste(Selection::Clipboard), Paste::text(second.toUtf8()));
    m_clipboard->clear(secondCopy);
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
}

void X11ClipboardTest::clearIsFinal() {
    const CopyToken copy = m_clipboard->copy(QStringLiteral("wird geleert"));
    // The clear needs the server's notice of our copy, with its time.
    QTest::qWait(200);
    QSignalSpy changed(QGuiApplication::clipboard(), &QClipboard::changed);

    m_clipboard->clear(copy);
    QVERIFY(!m_clipboard->holds(copy));
    QCOMPARE(paste(Selection::Clipboard), Paste::nothing());
    // Qt has dropped our copy too: nothing of it would go to a clipboard
    // manager at exit.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), waitLimitMs);

    // Whatever Qt reports about it later changes nothing, and a new copy is
    // ours again.
    QTest::qWait(200);
    QVERIFY(!m_clipboard->holds(copy));
    const CopyToken next = m_clipboard->copy(QStringLiteral("neu"));
    QVERIFY(m_clipboard->holds(next));
    QCOMPARE(paste(Selection::Clipboard), Paste::text("neu"));
}

// The clear takes the clipboard at the time of our copy, which the server
// ignores once anyone took it later: a copy made by another program after
// ours survives even when our process has not heard of it yet.
void X11ClipboardTest::clearNeverTakesALaterCopy() {
    const CopyToken ours = m_clipboard->copy(QStringLiteral("ours"));
    QTest::qWait(200);
    // Copied by another program, with no event loop of ours run since: we
    // have heard nothing of it when we clear.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-i", "-selection", "clipboard", "-quiet"});
    const auto stopXclip = qScopeGuard([&xclip] {
        xclip.kill();
        xclip.waitForFinished(waitLimitMs);
    });
    QVERIFY(xclip.waitForStarted(waitLimitMs));
    // xclip takes the clipboard once its input has ended; without an event
    // loop the write has to be pushed out here.
    xclip.write("theirs");
    QVERIFY(xclip.waitForBytesWritten(waitLimitMs));
    xclip.closeWriteChannel();
    // xclip owns the clipboard once its window's id is the owner's.
    QDeadlineTimer limit(waitLimitMs);
    while (m_clipboard->holds(ours) && !limit.hasExpired())
        QThread::msleep(20);
    QVERIFY2(!m_clipboard->holds(ours), "xclip never took the clipboard: nothing to test");
    // Our side has not handled the loss yet: it still expects to clear.
    QVERIFY(m_clipboard->pendingClear().isPending());
    m_clipboard->clear(ours);
    QCOMPARE(paste(Selection::Clipboard), Paste::text("theirs"));
}

namespace {
enum class Meanwhile { Nothing, ForeignCopy, CopyAgain };
}

void X11ClipboardTest::scheduledClearing_data() {
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing left
    QTest::addRow("nothing else copied") << Meanwhile::Nothing << QByteArray();
    QTest::addRow("another program copied") << Meanwhile::ForeignCopy << QByteArray("theirs");
    QTest::addRow("copied again") << Meanwhile::CopyAgain << QByteArray("zweite Kopie");
}

void X11ClipboardTest::scheduledClearing() {
    QFETCH(Meanwhile, meanwhile);
    QFETCH(QByteArray, expected);
    BootTimeScheduler scheduler;
    QCOMPARE(scheduler.wakeSource(), BootTimeScheduler::WakeSource::TimerFd);
    QSignalSpy drained(&scheduler, &BootTimeScheduler::drained);

    const CopyToken token = m_clipboard->copy(QStringLiteral("erste Kopie"));
    // The task carries the token of its copy, not the clipboard's later one.
    lunotar::ClipboardService* clipboard = m_clipboard.get();
    const auto clearing = [clipboard, token] { clipboard->clear(token); };

    std::optional<ForeignCopy> foreign;
    switch (meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::ForeignCopy:
        foreign.emplace(Selection::Clipboard, "theirs");
        QTRY_VERIFY_WITH_TIMEOUT(!m_clipboard->holds(token), waitLimitMs);
        break;
    case Meanwhile::CopyAgain:
        m_clipboard->copy(QStringLiteral("zweite Kopie"));
        break;
    }
    scheduler.schedule(30ms, clearing);

    QVERIFY(drained.wait(waitLimitMs));
    QCOMPARE(paste(Selection::Clipboard),
             expected.isEmpty() ? Paste::nothing() : Paste::text(expected));
}

void X11ClipboardTest::keepersGetNoText_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("getsText");
    QTest::addRow("xclip") << QStringLiteral("xclip") << true;
    QTest::addRow("a terminal") << QStringLiteral("xterm") << true;
    QTest::addRow("a browser") << QStringLiteral("firefox-esr") << true;
    QTest::addRow("KDE's shell, whose Klipper honours the hint")
        << QStringLiteral("plasmashell") << true;
    QTest::addRow("a name that only starts like a keeper") << QStringLiteral("copyqx") << true;
    for (const char* keeper : {"gpaste-daemon", "diodon", "parcellite", "clipit.real", "clipit",
                               "xfce4-clipman", "qlipper", "copyq", "klipper"})
        QTest::addRow("%s", keeper) << QString::fromLatin1(keeper) << false;
}

// The requestor is known by its process: xclip under a keeper's file name is,
// to us, that keeper. It sees that there is a copy and that it is a password,
// but never its text, nor our marker (which a history that offers the copy
// again would copy too); under any other name it gets all of it.
void X11ClipboardTest::keepersGetNoText() {
    QFETCH(QString, program);
    QFETCH(bool, getsText);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(program);
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("xclip")), path));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));

    m_clipboard->copy(QStringLiteral("Grüße-42"));
    const Paste targets = paste(Selection::Clipboard, QStringLiteral("TARGETS"), path);
    QVERIFY2(targets.data.split('\n').contains("UTF8_STRING"), targets.data);
    QCOMPARE(markersIn(targets.data).size(), getsText ? 1 : 0);
    QCOMPARE(paste(Selection::Clipboard, QStringLiteral("x-kde-passwordManagerHint"), path),
             Paste::text("secret"));
    for (const char* type :
         {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "STRING", "TEXT"}) {
        const QByteArray expected = QByteArrayView(type) == "STRING"
                                        ? QStringLiteral("Grüße-42").toLatin1()
                                        : QStringLiteral("Grüße-42").toUtf8();
        QCOMPARE(paste(Selection::Clipboard, QString::fromLatin1(type), path),
                 getsText ? Paste::text(expected) : Paste::nothing());
    }
    // Refusing a keeper changes nothing for anyone else.
    QCOMPARE(paste(Selection::Clipboard), Paste::text("Grüße-42"));
}

void X11ClipboardTest::keeperTable_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("keeper"); // empty: none
    QTest::addRow("GPaste's daemon") << "gpaste-daemon"
                                     << "gpaste-daemon"
                                     << "GPaste";
    QTest::addRow("ClipIt's program behind Debian's stub") << "clipit.real"
                                                           << "clipit.real"
                                                           << "ClipIt";
    QTest::addRow("CopyQ") << "copyq"
                           << "copyq"
                           << "CopyQ";
    QTest::addRow("a program that calls itself a keeper") << "xterm"
                                                          << "diodon"
                                                          << "";
    QTest::addRow("another user's keeper: its command name only") << ""
                                                                  << "xfce4-clipman"
                                                                  << "Clipman";
    QTest::addRow("xclip") << "xclip"
                           << "xclip"
                           << "";
}

void X11ClipboardTest::keeperTable() {
    QFETCH(QString, executable);
    QFETCH(QString, command);
    QFETCH(QString, keeper);
    const QByteArray file = executable.toLatin1();
    const QByteArray name = command.toLatin1();
    const std::optional<lunotar::ClipboardKeeper> found =
        lunotar::keeperNamed(std::string_view(file.constData(), file.size()),
                             std::string_view(name.constData(), name.size()));
    QCOMPARE(found ? QString::fromLatin1(found->name.data(), qsizetype(found->name.size()))
                   : QString(),
             keeper);
}

namespace {

// Another X client on a connection of its own, on a thread of its own.
class XClient {
public:
    XClient()
        : m_x11(xcbtools::connectToDisplay())
        , m_connection(m_x11.get())
        , m_window(xcbtools::createHelperWindow(m_connection, 0))
        , m_clipboard(xcbtools::internAtom(m_connection, "CLIPBOARD")) {
        const xcb_screen_t* screen = xcbtools::firstScreen(m_connection);
        m_root = screen != nullptr ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
    }
    ~XClient() { stop(); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    XClient(XClient&&) = delete;
    XClient& operator=(XClient&&) = delete;

    xcb_window_t window() const { return m_window; }
    xcb_window_t owner() { return xcbtools::selectionOwner(m_connection, m_clipboard); }

    // Changes a property of the root window without pause, as a busy window
    // manager or panel does: every X client that watches the root gets a
    // stream of fresh server times.
    void flood() {
        m_thread = std::thread([this] {
            const xcb_atom_t atom = xcbtools::internAtom(m_connection, "_LUNOTAR_TEST_FLOOD");
            for (std::uint32_t count = 0; !m_stop; ++count) {
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, atom,
                                    XCB_ATOM_INTEGER, 32, 1, &count);
                // A round trip now and then keeps the server's queue short.
                if (count % 32 == 0)
                    roundTrip();
            }
        });
    }

    // Takes the clipboard (CurrentTime, as xclip does) each time `signal`
    // moves on, `delayOf(round)` after it did.
    void rival(std::atomic<int>& signal, std::atomic<int>& done,
               std::function<std::chrono::microseconds(int)> delayOf) {
        m_thread = std::thread([this, &signal, &done, delayOf = std::move(delayOf)] {
            int round = 0;
            while (!m_stop) {
                if (signal.load() == round) {
                    std::this_thread::yield();
                    continue;
                }
                round = signal.load();
                const auto until = std::chrono::steady_clock::now() + delayOf(round);
                while (std::chrono::steady_clock::now() < until) {
                }
                xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
                roundTrip();
                while (const xcbtools::Event event{xcb_poll_for_event(m_connection)}) {
                }
                done.store(round);
            }
        });
    }

    // Takes the selection `name` (CurrentTime), as a clipboard manager takes
    // CLIPBOARD_MANAGER.
    void own(const char* name) {
        xcb_set_selection_owner(m_connection, m_window, xcbtools::internAtom(m_connection, name),
                                XCB_CURRENT_TIME);
        roundTrip();
    }

    // Asks the clipboard's owner for `target`, on a thread of its own while
    // the event loop here lets our side answer; nullopt for a refusal.
    std::optional<QByteArray> request(const char* target) {
        const xcb_atom_t property = xcbtools::internAtom(m_connection, "_LUNOTAR_TEST_PASTE");
        if (!convert(xcbtools::internAtom(m_connection, target), property))
            return std::nullopt;
        return read(property);
    }

    // Asks for several targets in one MULTIPLE request, as some toolkits
    // do; one answer per target, nullopt where it was refused.
    std::vector<std::optional<QByteArray>>
    requestMultiple(const std::vector<const char*>& targets) {
        std::vector<std::uint32_t> pairs;
        for (std::size_t index = 0; index < targets.size(); ++index) {
            pairs.push_back(xcbtools::internAtom(m_connection, targets[index]));
            pairs.push_back(xcbtools::internAtom(
                m_connection, ("_LUNOTAR_TEST_PART_" + std::to_string(index)).c_str()));
        }
        const xcb_atom_t pairsProperty = xcbtools::internAtom(m_connection, "_LUNOTAR_TEST_PAIRS");
        const xcb_atom_t atomPair = xcbtools::internAtom(m_connection, "ATOM_PAIR");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, pairsProperty, atomPair,
                            32, static_cast<std::uint32_t>(pairs.size()), pairs.data());
        std::vector<std::optional<QByteArray>> answers(targets.size());
        if (!convert(xcbtools::internAtom(m_connection, "MULTIPLE"), pairsProperty))
            return answers;
        const std::optional<QByteArray> written = read(pairsProperty);
        if (!written || written->size() != static_cast<qsizetype>(pairs.size()) * 4)
            return answers;
        const auto* answered = reinterpret_cast<const std::uint32_t*>(written->constData());
        for (std::size_t index = 0; index < targets.size(); ++index) {
            if (answered[(2 * index) + 1] != XCB_ATOM_NONE)
                answers[index] = read(answered[(2 * index) + 1]);
        }
        return answers;
    }

    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Converts the clipboard to `target` into `property` of our window;
    // whether the owner wrote it.
    bool convert(xcb_atom_t target, xcb_atom_t property) {
        std::atomic<bool> done{false};
        bool written = false;
        std::thread asking([&] {
            xcb_convert_selection(m_connection, m_window, m_clipboard, target, property,
                                  XCB_CURRENT_TIME);
            xcb_flush(m_connection);
            while (const xcbtools::Event event{xcb_wait_for_event(m_connection)}) {
                if (xcbtools::eventType(*event) != XCB_SELECTION_NOTIFY)
                    continue;
                written = reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property !=
                          XCB_ATOM_NONE;
                break;
            }
            done = true;
        });
        QDeadlineTimer limit(waitLimitMs);
        while (!done && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        asking.join();
        return written;
    }

    std::optional<QByteArray> read(xcb_atom_t property) {
        const auto reply = xcbtools::adopt(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_window, property, XCB_ATOM_ANY, 0, 4096), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    }

    void roundTrip() {
        xcbtools::adopt(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    xcbtools::Connection m_x11;
    xcb_connection_t* m_connection;
    xcb_window_t m_window;
    xcb_atom_t m_clipboard;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// Whoever owns CLIPBOARD_MANAGER is the session's clipboard manager, which
// keeps what it takes: it gets no text, whatever its process (here: our own,
// which is otherwise served, as a text field of ours is).
void X11ClipboardTest::clipboardManagerGetsNoText() {
    m_clipboard->copy(QStringLiteral("Kennwort"));
    XClient ordinary;
    QCOMPARE(ordinary.request("UTF8_STRING"), std::optional<QByteArray>("Kennwort"));
    XClient manager;
    manager.own("CLIPBOARD_MANAGER");
    QCOMPARE(manager.request("UTF8_STRING"), std::nullopt);
    QCOMPARE(manager.request("text/plain"), std::nullopt);
    QCOMPARE(manager.request("x-kde-passwordManagerHint"), std::optional<QByteArray>("secret"));
    QCOMPARE(ordinary.request("UTF8_STRING"), std::optional<QByteArray>("Kennwort"));
}

// A MULTIPLE request answers each of its targets, and refuses each one it
// cannot convert, as if asked one by one.
void X11ClipboardTest::multipleTargetsInOneRequest() {
    m_clipboard->copy(QStringLiteral("Grüße-42"));
    XClient client;
    const std::vector<std::optional<QByteArray>> answers =
        client.requestMultiple({"UTF8_STRING", "image/png", "x-kde-passwordManagerHint", "STRING"});
    const std::vector<std::optional<QByteArray>> expected{QStringLiteral("Grüße-42").toUtf8(),
                                                          std::nullopt, QByteArray("secret"),
                                                          QStringLiteral("Grüße-42").toLatin1()};
    QCOMPARE(answers, expected);
}

// Another program copies just as our deadline clears, while a third floods
// the root window with property changes (so that Qt's own idea of the
// server's time is always fresh). Whatever the order in which the two
// reach the server, the other program's copy must stay.
void X11ClipboardTest::clearRacingAForeignCopy() {
    const int rounds = qEnvironmentVariableIsSet("LUNOTAR_RACE_ROUNDS")
                           ? qEnvironmentVariableIntValue("LUNOTAR_RACE_ROUNDS")
                           : 300;
    XClient flood;
    flood.flood();
    XClient rival;
    std::atomic<int> clearing{0};
    std::atomic<int> taken{0};
    // From the start of our clear to well past its end (its round trip, on
    // this machine about 0.1 ms): the takes spread over the whole of it.
    rival.rival(clearing, taken,
                [](int round) { return std::chrono::microseconds((round * 37) % 400); });
    BootTimeScheduler scheduler;
    QSignalSpy drained(&scheduler, &BootTimeScheduler::drained);

    int lost = 0;
    int contested = 0;
    for (int round = 1; round <= rounds; ++round) {
        const CopyToken token = m_clipboard->copy(QStringLiteral("Kennwort"));
        QVERIFY2(m_clipboard->holds(token), qPrintable(QString::number(round)));
        lunotar::ClipboardService* clipboard = m_clipboard.get();
        bool heldAtClear = false;
        scheduler.schedule(1ms, [&, clipboard, token, round] {
            clearing.store(round);
            heldAtClear = clipboard->holds(token);
            clipboard->clear(token);
        });
        QVERIFY(drained.wait(waitLimitMs));
        QDeadlineTimer limit(waitLimitMs);
        while (taken.load() != round && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QCOMPARE(taken.load(), round);
        if (heldAtClear)
            ++contested;
        if (rival.owner() != rival.window())
            ++lost;
    }
    rival.stop();
    flood.stop();
    std::printf("%d rounds, %d with our clear running on our copy, %d foreign copies lost\n",
                rounds, contested, lost);
    QCOMPARE(lost, 0);
    QVERIFY2(contested > 0, "the other program always came first: nothing was raced");
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("X11ClipboardTest needs an X server, and DISPLAY is not set.\n"
                   "Run it through scripts/test, or on a private X server: "
                   "python3 tests/harness display -- build/bin/X11ClipboardTest\n",
                   stderr);
        return 1;
    }
    // xclip speaks X11 only, so the clipboard under test has to be the X11 one.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    X11ClipboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "X11ClipboardTest.moc"

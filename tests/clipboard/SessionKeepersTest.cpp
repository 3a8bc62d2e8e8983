/*
 * Tests how a running program is recognised as a clipboard keeper, first on plain data and then on
 * live processes. The table tests hand split command lines and made-up executable bytes straight
 * to the functions under test. The last test links a program that only waits under a keeper's file
 * name, starts it and has its process id looked up in /proc. That lookup makes sense only after
 * the helper has seen the new arguments in /proc, and only while the helper object lives, because
 * its destructor kills the process.
 */
#include "clipboard/SessionKeepers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lunotar;

namespace {

// Cuts at spaces and drops empty parts, so two spaces in a row give no empty argument. There is no
// quoting: a row cannot express an argument that contains a space.
std::vector<std::string> split(const QString& line) {
    std::vector<std::string> arguments;
    for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        arguments.push_back(part.toStdString());
    return arguments;
}

// A program that waits, started under the file name `name` with `arguments`.
class FakeProgram {
public:
    // The symbolic link gives the process the file name under test in argv[0], while the program
    // that runs is `executable`. The folder has to outlive this object, since the link lies in it.
    FakeProgram(const QTemporaryDir& folder, const QString& name, const char* executable,
                const QStringList& arguments)
        : m_path(folder.filePath(name)) {
        // QFile::link does not replace an existing file, so an old link of that name has to go
        // first. If there is none, remove just returns false.
        QFile::remove(m_path);
        QFile::link(QString::fromLocal8Bit(executable), m_path);
        // Only begins the start. A link or program that cannot be run shows up later, when
        // started() returns false.
        m_process.start(m_path, arguments);
    }
    ~FakeProgram() {
        // The program never exits by itself, so it is killed, and then waited for so that no
        // process is left when the QProcess member is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

    // Started, and its own arguments in /proc: the kernel shows them only a
    // moment after the exec that QProcess waits for.
    bool started() {
        if (!m_process.waitForStarted())
            return false;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_process.processId()));
        // Polls until the timeout of qWaitFor. Until the exec shows, the entry is not yet the
        // program's own, so argv[0] is compared with the link's path: from "/tmp/x/copyq\0read\0"
        // the split takes "/tmp/x/copyq".
        return QTest::qWaitFor([&] {
            // An open QFile refuses a second open, and each poll needs a fresh read. On the first
            // pass there is nothing to close.
            cmdline.close();
            return cmdline.open(QIODevice::ReadOnly) &&
                   cmdline.readAll().split('\0').first() == m_path.toLocal8Bit();
        });
    }
    // QProcess reports 0 once the process is not running, so ask only after started() has returned
    // true.
    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }

private:
    QString m_path;
    QProcess m_process;
};

// The name is passed with its length and so needs no terminating null. No keeper gives a null
// QString, which compares equal to the "" in the tables.
QString nameOf(const std::optional<SessionKeeper>& keeper) {
    return keeper ? QString::fromUtf8(keeper->name.data(), qsizetype(keeper->name.size()))
                  : QString();
}

} // namespace

class SessionKeepersTest : public QObject {
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void hintInExecutable();
    void copyqRelease_data();
    void copyqRelease();
    void runningKeeper_data();
    void runningKeeper();
};

// The rows come in pairs that differ in one thing. With marksSecrets true, cliphist turns into no
// keeper while clipman stays one, so the flag has to be weighed per keeper and not up front.
void SessionKeepersTest::commandLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("marksSecrets");
    QTest::addColumn<QString>("keeper"); // empty: none

    QTest::addRow("clipman as its README starts it")
        << "wl-paste -t text --watch clipman store" << false << "clipman";
    QTest::addRow("clipman, even where wl-paste marks secrets")
        << "wl-paste -t text --watch clipman store" << true << "clipman";
    QTest::addRow("cliphist by its path")
        << "/usr/bin/wl-paste --watch /usr/bin/cliphist store" << false << "cliphist";
    QTest::addRow("cliphist leaves out marked secrets")
        << "wl-paste --watch cliphist store" << true << "";
    // In a cluster the watch option may come last: after -nw the next word, cliphist, is the
    // command.
    QTest::addRow("short options clustered")
        << "wl-paste -nw cliphist store" << false << "cliphist";
    QTest::addRow("a type glued to its option")
        << "wl-paste -ttext -w clipman store" << false << "clipman";
    QTest::addRow("long option with its value after =")
        << "wl-paste --type=text --watch clipman store" << false << "clipman";
    // The value of --type has to be skipped as a value. Taken for the command, it would report
    // clipman although notify-send is what runs.
    QTest::addRow("a type named like a keeper")
        << "wl-paste --type clipman --watch notify-send" << false << "";
    QTest::addRow("the primary selection only")
        << "wl-paste --primary --watch cliphist store" << false << "";
    QTest::addRow("primary among clustered options")
        << "wl-paste -pw cliphist store" << false << "";
    QTest::addRow("no watch: a single paste") << "wl-paste cliphist" << false << "";
    QTest::addRow("a watch of another program")
        << "wl-paste --watch notify-send Kopiert" << false << "";
    // Nothing follows the option, so the parser must stop at the end of the arguments.
    QTest::addRow("a watch with nothing to run") << "wl-paste --watch" << false << "";
    // Only the first word after --watch is the command, here sh. A keeper's name further on does
    // not count.
    QTest::addRow("the keeper as an argument of another program")
        << "wl-paste --watch sh clipman" << false << "";
}

void SessionKeepersTest::commandLines() {
    QFETCH(QString, line);
    QFETCH(bool, marksSecrets);
    QFETCH(QString, keeper);
    const std::optional<WatchingKeeper> found = keeperOfWatch(split(line), marksSecrets);
    QCOMPARE(found ? QString::fromUtf8(found->name.data(), qsizetype(found->name.size()))
                   : QString(),
             keeper);
}

void SessionKeepersTest::hintInExecutable() {
    // The literal is in two pieces because a hex escape takes every hex digit that follows, and
    // the E of ELF is one.
    QVERIFY(pasteMarksSecrets("\x7f"
                              "ELF...x-kde-passwordManagerHint\0text/plain"));
    // The same name without its last part, Hint: a mere beginning of the type must not count as a
    // match.
    QVERIFY(!pasteMarksSecrets("\x7f"
                               "ELF...x-kde-passwordManager\0text/plain"));
    QVERIFY(!pasteMarksSecrets({}));
}

// The major number decides, and it has to be compared as a number: as text, "10.0.0" and "17.0.0"
// sort before "8.0.0" and would wrongly count as older.
void SessionKeepersTest::copyqRelease_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keeps");

    const QByteArray mark = "\x7f"
                            "ELF..com.github.hluk.copyq.itemloader/";
    QTest::addRow("6.4.0, Debian 12") << mark + "6.4.0..." << true;
    QTest::addRow("7.1.0") << mark + "7.1.0" << true;
    QTest::addRow("8.0.0, the first that honours the hint") << mark + "8.0.0" << false;
    QTest::addRow("10.0.0, Debian 13") << mark + "10.0.0" << false;
    QTest::addRow("17.0.0, forky") << mark + "17.0.0" << false;
    QTest::addRow("no release after the mark") << mark + "x.1" << false;
    // Content that ends right after the digit may have lost the rest of the number, 6 as well as
    // 60, so it is not taken for release 6.
    QTest::addRow("the mark cut at the end") << mark + "6" << false;
    QTest::addRow("no mark: not known") << QByteArray("\x7f"
                                                      "ELF...6.4.0")
                                        << false;
}

void SessionKeepersTest::copyqRelease() {
    QFETCH(QByteArray, content);
    QFETCH(bool, keeps);
    QCOMPARE(copyqKeepsSecrets(std::string_view(content.constData(), size_t(content.size()))),
             keeps);
}

// Read off /proc as it runs: its name, its arguments and the file that
// argv[0] names.
void SessionKeepersTest::runningKeeper_data() {
    // Each row names the file name to run under, the waiting program behind it, its arguments and
    // the expected answer. The last column is compared only where a keeper is found, so its false
    // beside an empty keeper has no effect.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("keeper");
    QTest::addColumn<bool>("startedBySession");

    const QStringList watch{QStringLiteral("--watch")};
    const QString store = QStringLiteral("store");
    QTest::addRow("cliphist, wl-paste without the hint")
        << "wl-paste" << LUNOTAR_PAUSED << (watch + QStringList{"cliphist", store}) << "cliphist"
        << true;
    QTest::addRow("cliphist, wl-paste that marks secrets")
        << "wl-paste" << LUNOTAR_PAUSED_HINTED << (watch + QStringList{"cliphist", store}) << ""
        << false;
    QTest::addRow("clipman, wl-paste that marks secrets")
        << "wl-paste" << LUNOTAR_PAUSED_HINTED << (watch + QStringList{"clipman", store})
        << "clipman" << true;
    QTest::addRow("a wl-paste watch of another program")
        << "wl-paste" << LUNOTAR_PAUSED << (watch + QStringList{"notify-send", store}) << ""
        << false;
    QTest::addRow("CopyQ 6.4, the server")
        << "copyq" << LUNOTAR_PAUSED_COPYQ6 << QStringList() << "CopyQ" << false;
    // Arguments alone do not make a client: with -s and a session name it is still the server,
    // while "read 0" in the next row is a client and no keeper.
    QTest::addRow("CopyQ 6.4, started as server of a session")
        << "copyq" << LUNOTAR_PAUSED_COPYQ6 << QStringList{"-s", "arbeit"} << "CopyQ" << false;
    QTest::addRow("CopyQ 6.4, its command line client")
        << "copyq" << LUNOTAR_PAUSED_COPYQ6 << QStringList{"read", "0"} << "" << false;
    QTest::addRow("CopyQ 10, which honours the hint")
        << "copyq" << LUNOTAR_PAUSED_COPYQ10 << QStringList() << "" << false;
    QTest::addRow("a program named copyq without a release mark")
        << "copyq" << LUNOTAR_PAUSED << QStringList() << "" << false;
}

void SessionKeepersTest::runningKeeper() {
    QFETCH(QString, name);
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(QString, keeper);
    QFETCH(bool, startedBySession);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared after the folder and so destroyed before it: the process is gone before its link is
    // deleted.
    FakeProgram program(folder, name, executable.toLocal8Bit().constData(), arguments);
    QVERIFY(program.started());
    const std::optional<SessionKeeper> found = sessionKeeperOf(program.pid());
    QCOMPARE(nameOf(found), keeper);
    if (found)
        QCOMPARE(found->startedBySession, startedBySession);
    // The whole scan finds one too (this one, or another this user runs).
    if (!keeper.isEmpty())
        QVERIFY(findSessionKeeper().has_value());
}

// QProcess and qWaitFor need a core application and its event loop, but no display.
QTEST_GUILESS_MAIN(SessionKeepersTest)
#include "SessionKeepersTest.moc"

/*
 * Tests how a wl-paste process that watches the clipboard is traced to the keeper it feeds.
 * Command lines and executable bytes are first checked as plain data; then a waiting program is
 * started under the name wl-paste and looked up by its process id. The result rests on two things
 * together, the command after the watch option and whether the wl-paste executable contains the
 * password hint's name. The process must have shown its arguments in /proc before it is looked up,
 * and it is killed when its helper object goes.
 */
#include "clipboard/WatchingKeepers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace lunotar;

namespace {

// Splits at spaces only and skips empty parts; quotes have no meaning here, so no row can hold an
// argument with a space in it.
std::vector<std::string> split(const QString& line) {
    std::vector<std::string> arguments;
    for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        arguments.push_back(part.toStdString());
    return arguments;
}

// A program that waits, started under the name wl-paste with `arguments`.
class FakePaste {
public:
    FakePaste(const QTemporaryDir& folder, const char* executable, const QStringList& arguments) {
        const QString path = folder.filePath(QStringLiteral("wl-paste"));
        // A link left under this name would make QFile::link fail, as it never overwrites.
        QFile::remove(path);
        QFile::link(QString::fromLocal8Bit(executable), path);
        // Returns before the program runs; whether it could be started is known only in started().
        m_process.start(path, arguments);
    }
    ~FakePaste() {
        // The waiting program ends only by a signal. Waiting afterwards collects it before the
        // QProcess member is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }
    FakePaste(const FakePaste&) = delete;
    FakePaste& operator=(const FakePaste&) = delete;

    // Started, and its new arguments in /proc: the kernel shows them only
    // a moment after the exec that QProcess waits for.
    bool started() {
        if (!m_process.waitForStarted())
            return false;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_process.processId()));
        return QTest::qWaitFor([&] {
            cmdline.close();
            // Takes the word "store" as the sign that the exec is visible, so this works only for
            // arguments that contain it, as the one caller's do. Without it the wait would run
            // into its timeout and return false.
            return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("store");
        });
    }
    // Valid between a successful started() and the destructor.
    pid_t pid() const { return static_cast<pid_t>(m_process.processId()); }

private:
    QProcess m_process;
};

} // namespace

class WatchingKeepersTest : public QObject {
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void hintInExecutable();
    void runningWatcher_data();
    void runningWatcher();
};

// marksSecrets stands for what the executable would have told. It changes the answer for cliphist,
// which then is no keeper, but not for clipman.
void WatchingKeepersTest::commandLines_data() {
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
    QTest::addRow("short options clustered")
        << "wl-paste -nw cliphist store" << false << "cliphist";
    // Everything after -t in the same word is its value, so the search for the watch option goes
    // on with -w.
    QTest::addRow("a type glued to its option")
        << "wl-paste -ttext -w clipman store" << false << "clipman";
    QTest::addRow("long option with its value after =")
        << "wl-paste --type=text --watch clipman store" << false << "clipman";
    // The word after --type is a value and never the command, even if it is a keeper's name; the
    // command here is notify-send.
    QTest::addRow("a type named like a keeper")
        << "wl-paste --type clipman --watch notify-send" << false << "";
    QTest::addRow("the primary selection only")
        << "wl-paste --primary --watch cliphist store" << false << "";
    // The p counts inside a cluster too: -pw watches the primary selection, so cliphist gets
    // nothing from the clipboard here.
    QTest::addRow("primary among clustered options")
        << "wl-paste -pw cliphist store" << false << "";
    QTest::addRow("no watch: a single paste") << "wl-paste cliphist" << false << "";
    QTest::addRow("a watch of another program")
        << "wl-paste --watch notify-send Kopiert" << false << "";
    QTest::addRow("a watch with nothing to run") << "wl-paste --watch" << false << "";
    QTest::addRow("the keeper as an argument of another program")
        << "wl-paste --watch sh clipman" << false << "";
}

void WatchingKeepersTest::commandLines() {
    QFETCH(QString, line);
    QFETCH(bool, marksSecrets);
    QFETCH(QString, keeper);
    const std::optional<WatchingKeeper> found = keeperOfWatch(split(line), marksSecrets);
    // A missing keeper becomes a null QString, equal to the empty string in the table.
    QCOMPARE(found ? QString::fromUtf8(found->name.data(), qsizetype(found->name.size()))
                   : QString(),
             keeper);
}

void WatchingKeepersTest::hintInExecutable() {
    // Split after the escape, since \x7f would otherwise swallow the E as a further hex digit.
    QVERIFY(pasteMarksSecrets("\x7f"
                              "ELF...x-kde-passwordManagerHint\0text/plain"));
    QVERIFY(!pasteMarksSecrets("\x7f"
                               "ELF...x-kde-passwordManager\0text/plain"));
    // Empty content counts as a wl-paste without the hint.
    QVERIFY(!pasteMarksSecrets({}));
}

// Read off /proc as it runs: its name, its arguments and the file that
// argv[0] names.
void WatchingKeepersTest::runningWatcher_data() {
    // Both inputs vary: the same cliphist command gives a keeper or none depending on the
    // executable, while clipman is found even with the hint.
    QTest::addColumn<bool>("knowsHint");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("keeper");

    QTest::addRow("cliphist, wl-paste without the hint") << false << "cliphist"
                                                         << "cliphist";
    QTest::addRow("cliphist, wl-paste that marks secrets") << true << "cliphist"
                                                           << "";
    QTest::addRow("clipman, wl-paste that marks secrets") << true << "clipman"
                                                          << "clipman";
    QTest::addRow("another program") << false << "notify-send"
                                     << "";
}

void WatchingKeepersTest::runningWatcher() {
    QFETCH(bool, knowsHint);
    QFETCH(QString, command);
    QFETCH(QString, keeper);
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The hint is chosen through the executable behind the link; name and argument layout stay the
    // same. The object is declared after the folder, so the process ends before the folder is
    // removed.
    FakePaste paste(folder, knowsHint ? LUNOTAR_PAUSED_HINTED : LUNOTAR_PAUSED,
                    {QStringLiteral("--watch"), command, QStringLiteral("store")});
    QVERIFY(paste.started());
    const std::optional<WatchingKeeper> found = watchingKeeperOf(paste.pid());
    QCOMPARE(found ? QString::fromUtf8(found->name.data(), qsizetype(found->name.size()))
                   : QString(),
             keeper);
    // The whole scan finds one too (this one, or another this user runs).
    if (!keeper.isEmpty())
        QVERIFY(findWatchingKeeper().has_value());
}

// Runs with an event loop, which QProcess and the polling need, but without a display.
QTEST_GUILESS_MAIN(WatchingKeepersTest)
#include "WatchingKeepersTest.moc"

// The finished test build on a real X server: what is left on the clipboard
// when the program ends. X11 drops a clipboard's content together with its
// owner, so every case runs with the clipboard manager stand-in, which takes
// the content over the way real managers do; only then would a password that
// outlived the program show.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int commandTimeoutMs = 15000;
// Generous: the machine may be busy; nothing here measures speed.
constexpr int exitTimeoutMs = LUNOTAR_TEST_CLEARING_DELAY_MS + 30000;

struct Result {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Every process a test starts, each leading a process group of its own, so
// that cleanup also reaches what they started (xclip serving a selection).
class Processes {
public:
    explicit Processes(QProcessEnvironment environment)
        : m_environment(std::move(environment)) {}
    ~Processes() { stopAll(); }

    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    QProcess& start(const QString& program, const QStringList& arguments) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->setProcessEnvironment(m_environment);
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->start();
        if (process->waitForStarted())
            m_groups.push_back(process->processId());
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    Result run(const QString& program, const QStringList& arguments) {
        QProcess& process = start(program, arguments);
        process.closeWriteChannel();
        Result result;
        result.finished = process.waitForFinished(commandTimeoutMs) &&
                          process.exitStatus() == QProcess::NormalExit;
        result.exitCode = process.exitCode();
        result.output = process.readAllStandardOutput();
        return result;
    }

    void stopAll() {
        for (qint64 group : m_groups)
            ::kill(static_cast<pid_t>(-group), SIGKILL);
        for (const auto& process : m_processes)
            process->waitForFinished();
        m_groups.clear();
        m_processes.clear();
    }

private:
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    std::vector<qint64> m_groups;
};

enum class QuitBy { Sigterm, Sigint, CtrlQ };

} // namespace

Q_DECLARE_METATYPE(QuitBy)

namespace QTest {
template <>
char* toString(const std::optional<QString>& text) {
    return text ? QTest::toString(*text) : qstrdup("(nothing on the clipboard)");
}
} // namespace QTest

class X11ClipboardExitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void standInSavesWhatAnExitingOwnerLeaves();
    void quitEmptiesOurCopy_data();
    void quitEmptiesOurCopy();
    void quitLeavesAnotherProgramsCopy_data();
    void quitLeavesAnotherProgramsCopy();
    void closeKeepsTheProcessUntilTheClipboardIsEmptied();
    void closeWithoutCopyQuits();

private:
    // The app after its password was copied with the shortcut, the
    // clipboard-manager stand-in running.
    struct Copied {
        QProcess* app = nullptr;
        QString window;
        QString password;
    };

    void addQuitRows();
    void startAndCopy(Copied& copied);
    bool startStandIn();
    QProcess& startApp();
    // The visible main window of `app`, waiting for it to be mapped.
    QString mainWindowOf(const QProcess& app);
    bool hasVisibleMainWindow(const QProcess& app);
    bool pressKeys(const QString& window, const QString& keys);
    // Presses the copy shortcut and returns what landed on the clipboard.
    std::optional<QString> copyPassword(const QString& window);
    bool quit(QuitBy how, const QProcess& app, const QString& window);
    bool finishesNormally(QProcess& app);

    std::optional<QString> clipboardText();
    QStringList clipboardTargets();
    QString record() const;
    static QString diagnostics(QProcess& process);

    QString m_xclip;
    QString m_xdotool;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Processes> m_processes;
};

void X11ClipboardExitTest::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"),
             "DISPLAY is not set: this test needs an X server (scripts/test starts Xvfb; "
             "or start `Xvfb :N -nolisten tcp &` and set DISPLAY=:N)");
    m_xclip = QStandardPaths::findExecutable(QStringLiteral("xclip"));
    m_xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    QVERIFY2(!m_xclip.isEmpty(), "xclip is not installed (scripts/packages.txt)");
    QVERIFY2(!m_xdotool.isEmpty(), "xdotool is not installed (scripts/packages.txt)");
}

void X11ClipboardExitTest::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Without a session bus, libdbus in a Qt child would start a bus daemon
    // that outlives the test; an address it cannot use makes it fail instead.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    m_processes = std::make_unique<Processes>(environment);
}

void X11ClipboardExitTest::cleanup() {
    m_processes.reset();
    m_dir.reset();
}

void X11ClipboardExitTest::addQuitRows() {
    QTest::addColumn<QuitBy>("how");
    QTest::addRow("SIGTERM") << QuitBy::Sigterm;
    QTest::addRow("SIGINT") << QuitBy::Sigint;
    QTest::addRow("Ctrl+Q") << QuitBy::CtrlQ;
}

bool X11ClipboardExitTest::startStandIn() {
    QProcess& standIn = m_processes->start(QStringLiteral(LUNOTAR_STANDIN),
                                           {m_dir->filePath(QStringLiteral("record.txt"))});
    while (!standIn.canReadLine()) {
        if (!standIn.waitForReadyRead(commandTimeoutMs)) {
            qWarning().noquote() << "stand-in:" << diagnostics(standIn);
            return false;
        }
    }
    return standIn.readLine().trimmed() == "ready";
}

QProcess& X11ClipboardExitTest::startApp() {
    return m_processes->start(QStringLiteral(LUNOTAR_TESTAPP), {});
}

QString X11ClipboardExitTest::mainWindowOf(const QProcess& app) {
    const Result found =
        m_processes->run(m_xdotool, {QStringLiteral("search"), QStringLiteral("--sync"),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(app.processId()), QStringLiteral("--name"),
                                     QStringLiteral("^Lunotar$")});
    if (!found.finished || found.exitCode != 0)
        return {};
    return QString::fromLatin1(found.output).section(QLatin1Char('\n'), 0, 0).trimmed();
}

bool X11ClipboardExitTest::hasVisibleMainWindow(const QProcess& app) {
    const Result found =
        m_processes->run(m_xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(app.processId()),
                                     QStringLiteral("--name"), QStringLiteral("^Lunotar$")});
    return found.finished && found.exitCode == 0;
}

bool X11ClipboardExitTest::pressKeys(const QString& window, const QString& keys) {
    // Without a window manager nothing gives the window the keyboard focus,
    // and Qt's shortcuts only answer in the focused window.
    const Result focused = m_processes->run(
        m_xdotool, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    if (!focused.finished || focused.exitCode != 0)
        return false;
    // A shortcut that closes the window makes xdotool fail on the key's
    // release; whether the keys had their effect is for the caller to see.
    return m_processes
        ->run(m_xdotool, {QStringLiteral("key"), QStringLiteral("--window"), window, keys})
        .finished;
}

std::optional<QString> X11ClipboardExitTest::copyPassword(const QString& window) {
    if (!pressKeys(window, QStringLiteral("ctrl+shift+c")))
        return std::nullopt;
    // Our copies carry the password manager hint; anything else is not ours.
    const bool copied = QTest::qWaitFor(
        [this] { return clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")); },
        commandTimeoutMs);
    if (!copied)
        return std::nullopt;
    return clipboardText();
}

bool X11ClipboardExitTest::quit(QuitBy how, const QProcess& app, const QString& window) {
    switch (how) {
    case QuitBy::Sigterm:
        return ::kill(static_cast<pid_t>(app.processId()), SIGTERM) == 0;
    case QuitBy::Sigint:
        return ::kill(static_cast<pid_t>(app.processId()), SIGINT) == 0;
    case QuitBy::CtrlQ:
        return pressKeys(window, QStringLiteral("ctrl+q"));
    }
    return false;
}

bool X11ClipboardExitTest::finishesNormally(QProcess& app) {
    const bool finished = app.state() == QProcess::NotRunning || app.waitForFinished(exitTimeoutMs);
    if (finished && app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0)
        return true;
    qWarning().noquote() << "lunotar_testapp:" << diagnostics(app);
    return false;
}

std::optional<QString> X11ClipboardExitTest::clipboardText() {
    const Result pasted = m_processes->run(
        m_xclip, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!pasted.finished || pasted.exitCode != 0)
        return std::nullopt;
    return QString::fromUtf8(pasted.output);
}

QStringList X11ClipboardExitTest::clipboardTargets() {
    const Result listed = m_processes->run(
        m_xclip, {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                  QStringLiteral("-t"), QStringLiteral("TARGETS")});
    if (!listed.finished || listed.exitCode != 0)
        return {};
    return QString::fromUtf8(listed.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString X11ClipboardExitTest::record() const {
    QFile file(m_dir->filePath(QStringLiteral("record.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString X11ClipboardExitTest::diagnostics(QProcess& process) {
    return QStringLiteral("state %1, exit status %2, exit code %3, output:\n%4%5")
        .arg(process.state())
        .arg(process.exitStatus())
        .arg(process.exitCode())
        .arg(QString::fromLocal8Bit(process.readAllStandardOutput()),
             QString::fromLocal8Bit(process.readAllStandardError()));
}

// The control that gives the other cases their meaning: an ordinary Qt
// program that exits owning the clipboard does leave its content behind.
void X11ClipboardExitTest::standInSavesWhatAnExitingOwnerLeaves() {
    QVERIFY(startStandIn());
    const QString text = QStringLiteral("Kontrolle 42");
    const Result owner = m_processes->run(QStringLiteral(LUNOTAR_CLIPBOARD_OWNER), {text});
    QVERIFY(owner.finished);
    QCOMPARE(owner.exitCode, 0);

    QVERIFY2(record().contains(QStringLiteral("text UTF8_STRING ") + text), qPrintable(record()));
    QCOMPARE(clipboardText(), std::optional<QString>(text));
}

void X11ClipboardExitTest::startAndCopy(Copied& copied) {
    QVERIFY(startStandIn());
    QProcess& app = startApp();
    copied.app = &app;
    copied.window = mainWindowOf(app);
    QVERIFY2(!copied.window.isEmpty(), qPrintable(diagnostics(app)));
    const std::optional<QString> password = copyPassword(copied.window);
    QVERIFY2(password && !password->isEmpty(), "the copy shortcut put nothing on the clipboard");
    copied.password = *password;
}

void X11ClipboardExitTest::quitEmptiesOurCopy_data() {
    addQuitRows();
}

void X11ClipboardExitTest::quitEmptiesOurCopy() {
    QFETCH(QuitBy, how);

    Copied copied;
    startAndCopy(copied);
    if (QTest::currentTestFailed())
        return;
    const auto& [app, window, password] = copied;

    QVERIFY(quit(how, *app, window));
    QVERIFY(finishesNormally(*app));

    QVERIFY2(!record().contains(password), qPrintable(record()));
    QCOMPARE(clipboardText(), std::nullopt);
}

void X11ClipboardExitTest::quitLeavesAnotherProgramsCopy_data() {
    addQuitRows();
}

void X11ClipboardExitTest::quitLeavesAnotherProgramsCopy() {
    QFETCH(QuitBy, how);

    Copied copied;
    startAndCopy(copied);
    if (QTest::currentTestFailed())
        return;
    const auto& [app, window, password] = copied;

    // xclip stays in the foreground (-quiet) and serves until it loses the clipboard.
    const QString foreign = QStringLiteral("Einkaufsliste: Brot, Käse");
    QProcess& xclip =
        m_processes->start(m_xclip, {QStringLiteral("-i"), QStringLiteral("-selection"),
                                     QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    xclip.write(foreign.toUtf8());
    xclip.closeWriteChannel();
    QVERIFY(QTest::qWaitFor([&] { return clipboardText() == foreign; }, commandTimeoutMs));

    QVERIFY(quit(how, *app, window));
    QVERIFY(finishesNormally(*app));

    QCOMPARE(clipboardText(), std::optional<QString>(foreign));
    QVERIFY2(!record().contains(password), qPrintable(record()));
}

void X11ClipboardExitTest::closeKeepsTheProcessUntilTheClipboardIsEmptied() {
    Copied copied;
    startAndCopy(copied);
    if (QTest::currentTestFailed())
        return;
    const auto& [app, window, password] = copied;

    const Result closed = m_processes->run(QStringLiteral(LUNOTAR_CLOSE_REQUEST), {window});
    QVERIFY(closed.finished);
    QCOMPARE(closed.exitCode, 0);
    QVERIFY(QTest::qWaitFor([&] { return !hasVisibleMainWindow(*app); }, commandTimeoutMs));

    // Copy, close the window, paste: the password is still there to paste,
    // because the program is still there to serve it.
    QCOMPARE(app->state(), QProcess::Running);
    QCOMPARE(clipboardText(), std::optional<QString>(password));

    // Then the clearing runs and the program ends by itself, with nothing
    // left for the manager to take over.
    QVERIFY(finishesNormally(*app));
    QCOMPARE(clipboardText(), std::nullopt);
    QVERIFY2(!record().contains(password), qPrintable(record()));
}

void X11ClipboardExitTest::closeWithoutCopyQuits() {
    QProcess& app = startApp();
    const QString window = mainWindowOf(app);
    QVERIFY2(!window.isEmpty(), qPrintable(diagnostics(app)));

    const Result closed = m_processes->run(QStringLiteral(LUNOTAR_CLOSE_REQUEST), {window});
    QVERIFY(closed.finished);
    QCOMPARE(closed.exitCode, 0);
    QVERIFY(finishesNormally(app));
}

QTEST_GUILESS_MAIN(X11ClipboardExitTest)
#include "X11ClipboardExitTest.moc"

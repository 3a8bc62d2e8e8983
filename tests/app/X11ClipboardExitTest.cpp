// The finished test build on a real X server: what is left on the clipboard
// when the program ends, and what our deadline and our quit do to a copy that
// another program (a second instance, or one that empties before it copies)
// made after ours. X11 drops a clipboard's content together with its owner, so
// the cases run with the clipboard manager stand-in, which takes the content
// over the way real managers do; only then would a password that outlived the
// program show.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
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
    explicit Processes(const QProcessEnvironment& environment)
        : m_environment(environment) {}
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

// Who copies after our copy.
enum class Copier { SecondInstance, EmptiesFirst };

// Where the large result text lies in a screenshot of the main window: the
// tallest band of rows with dark text in the right-hand (result) part.
struct TextBand {
    int left = 0;
    int right = 0;
    int middle = 0;
    int height = 0;
};

std::optional<TextBand> resultTextBand(const QImage& image) {
    const int from = image.width() * 2 / 5;
    std::optional<TextBand> best;
    TextBand band;
    bool inBand = false;
    for (int y = 0; y <= image.height(); ++y) {
        int left = image.width();
        int right = -1;
        for (int x = from; y < image.height() && x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 80) {
                left = std::min(left, x);
                right = x;
            }
        }
        if (right >= 0) {
            if (!inBand)
                band = TextBand{left, right, y, 0};
            inBand = true;
            band.left = std::min(band.left, left);
            band.right = std::max(band.right, right);
            ++band.height;
            continue;
        }
        if (inBand && (!best || band.height > best->height)) {
            band.middle += band.height / 2;
            best = band;
        }
        inBand = false;
    }
    return best;
}

} // namespace

Q_DECLARE_METATYPE(QuitBy)
Q_DECLARE_METATYPE(Copier)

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

    void laterCopyOutlivesOurDeadlineAndQuit_data();
    void laterCopyOutlivesOurDeadlineAndQuit();
    void mouseSelectionNeverReachesPrimary();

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
    // The same, over a copy already on the clipboard, which must change.
    std::optional<QString> copyOver(const QString& window, const QString& previous);
    void waitFor(const QElapsedTimer& since, int ms);
    std::optional<QString> selectionText(const QString& selection, const QString& target = {});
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
    QVERIFY2(!m_xclip.isEmpty(), "xclip is not installed (scripts/packages/test.txt)");
    QVERIFY2(!m_xdotool.isEmpty(), "xdotool is not installed (scripts/packages/test.txt)");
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
    // --all: the window of this process with that name. xdotool matches any
    // one condition by default, which finds the other instance's window too.
    // A search fails at once when a window it walks goes away meanwhile (as
    // another program's do while it exits), so it is tried again.
    QElapsedTimer waited;
    waited.start();
    do {
        const Result found =
            m_processes->run(m_xdotool, {QStringLiteral("search"), QStringLiteral("--all"),
                                         QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--pid"), QString::number(app.processId()),
                                         QStringLiteral("--name"), QStringLiteral("^Lunotar$")});
        if (found.finished && found.exitCode == 0)
            return QString::fromLatin1(found.output).section(QLatin1Char('\n'), 0, 0).trimmed();
        QTest::qWait(100);
    } while (waited.elapsed() < commandTimeoutMs);
    return {};
}

bool X11ClipboardExitTest::hasVisibleMainWindow(const QProcess& app) {
    const Result found =
        m_processes->run(m_xdotool, {QStringLiteral("search"), QStringLiteral("--all"),
                                     QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(app.processId()), QStringLiteral("--name"),
                                     QStringLiteral("^Lunotar$")});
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
    const bool pressed =
        m_processes
            ->run(m_xdotool, {QStringLiteral("key"), QStringLiteral("--window"), window, keys})
            .finished;
    // A release that never came leaves the keys down in the server, which
    // lives on from test to test; the next press of them would go unseen.
    m_processes->run(m_xdotool, {QStringLiteral("keyup"), keys});
    return pressed;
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

std::optional<QString> X11ClipboardExitTest::copyOver(const QString& window,
                                                      const QString& previous) {
    if (!pressKeys(window, QStringLiteral("ctrl+shift+c")))
        return std::nullopt;
    const bool copied = QTest::qWaitFor(
        [&] {
            const std::optional<QString> text = clipboardText();
            return text && *text != previous &&
                   clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint"));
        },
        commandTimeoutMs);
    if (!copied)
        return std::nullopt;
    return clipboardText();
}

void X11ClipboardExitTest::waitFor(const QElapsedTimer& since, int ms) {
    // Nothing shows that a deadline left the clipboard alone, so the case
    // waits it out, with a margin.
    const qint64 remaining = ms - since.elapsed();
    if (remaining > 0)
        QTest::qWait(static_cast<int>(remaining));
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

std::optional<QString> X11ClipboardExitTest::selectionText(const QString& selection,
                                                           const QString& target) {
    QStringList arguments{QStringLiteral("-o"), QStringLiteral("-selection"), selection};
    if (!target.isEmpty())
        arguments << QStringLiteral("-t") << target;
    const Result pasted = m_processes->run(m_xclip, arguments);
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
    // Plain references, not a structured binding: the lambdas below capture
    // them, which clang does not allow for bindings.
    QProcess* const app = copied.app;
    const QString& window = copied.window;
    const QString& password = copied.password;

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

void X11ClipboardExitTest::laterCopyOutlivesOurDeadlineAndQuit_data() {
    QTest::addColumn<Copier>("copier");
    QTest::addColumn<bool>("quitBeforeDeadline");
    QTest::addRow("second instance, then our deadline and quit") << Copier::SecondInstance << false;
    QTest::addRow("second instance, then our quit") << Copier::SecondInstance << true;
    QTest::addRow("program that empties first, then our deadline and quit")
        << Copier::EmptiesFirst << false;
    QTest::addRow("program that empties first, then our quit") << Copier::EmptiesFirst << true;
}

// Copies after ours that come as "owner None, then a new owner": our
// deadline and our quit must leave them alone, and the copy of a second
// instance still goes at its own deadline.
void X11ClipboardExitTest::laterCopyOutlivesOurDeadlineAndQuit() {
    QFETCH(Copier, copier);
    QFETCH(bool, quitBeforeDeadline);

    QVERIFY(startStandIn());
    QProcess& first = startApp();
    const QString firstWindow = mainWindowOf(first);
    QVERIFY2(!firstWindow.isEmpty(), qPrintable(diagnostics(first)));
    QString secondWindow;
    if (copier == Copier::SecondInstance) {
        QProcess& second = startApp();
        secondWindow = mainWindowOf(second);
        QVERIFY2(!secondWindow.isEmpty(), qPrintable(diagnostics(second)));
    }

    const std::optional<QString> ours = copyPassword(firstWindow);
    QVERIFY2(ours && !ours->isEmpty(), "the copy shortcut put nothing on the clipboard");
    QElapsedTimer sinceOurCopy;
    sinceOurCopy.start();

    // The later copy comes half a delay after ours, so that between our
    // deadline and its own there is time to look.
    constexpr int delay = LUNOTAR_TEST_CLEARING_DELAY_MS;
    QCOMPARE(clipboardText(), ours);
    waitFor(sinceOurCopy, delay / 2);
    QString theirs;
    QElapsedTimer sinceTheirCopy;
    if (copier == Copier::SecondInstance) {
        const std::optional<QString> copied = copyOver(secondWindow, *ours);
        QVERIFY2(copied, "the second instance's copy did not replace ours");
        theirs = *copied;
    } else {
        theirs = QStringLiteral("Einkaufsliste: Brot, Käse");
        QProcess& other = m_processes->start(QStringLiteral(LUNOTAR_EMPTY_THEN_COPY), {theirs});
        QVERIFY(QTest::qWaitFor([&] { return other.canReadLine(); }, commandTimeoutMs));
        QCOMPARE(other.readLine().trimmed(), QByteArray("copied"));
    }
    sinceTheirCopy.start();
    QCOMPARE(clipboardText(), std::optional<QString>(theirs));
    // The user moves the mouse over our window: its events bring our side a
    // server time newer than the other copy, so a clear of ours would take.
    QVERIFY(m_processes
                ->run(m_xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"),
                                  firstWindow, QStringLiteral("20"), QStringLiteral("20")})
                .finished);

    if (!quitBeforeDeadline) {
        waitFor(sinceOurCopy, delay + delay / 6);
        QCOMPARE(clipboardText(), std::optional<QString>(theirs));
    }
    QVERIFY(quit(QuitBy::Sigterm, first, firstWindow));
    QVERIFY(finishesNormally(first));
    QCOMPARE(clipboardText(), std::optional<QString>(theirs));
    // The clipboard was not ours when we quit: nothing was handed over, so the
    // manager did not take the other program's copy away from it.
    QVERIFY2(!record().contains(QStringLiteral("save")), qPrintable(record()));

    if (copier == Copier::SecondInstance) {
        // The second instance still owns its copy and empties it on time.
        waitFor(sinceTheirCopy, delay);
        QVERIFY(QTest::qWaitFor([this] { return !clipboardText(); }, commandTimeoutMs));
        QVERIFY2(!record().contains(theirs), qPrintable(record()));
    }
}

// A part of the result selected with the mouse is never offered as the
// primary selection (no middle-click paste, nothing for managers that keep
// selections); copying it with Ctrl+C goes the clipboard's way.
void X11ClipboardExitTest::mouseSelectionNeverReachesPrimary() {
    QProcess& app = startApp();
    const QString window = mainWindowOf(app);
    QVERIFY2(!window.isEmpty(), qPrintable(diagnostics(app)));

    // Something selected elsewhere before: the mouse selection replaces it,
    // as any selection does.
    QProcess& xclip =
        m_processes->start(m_xclip, {QStringLiteral("-i"), QStringLiteral("-selection"),
                                     QStringLiteral("primary"), QStringLiteral("-quiet")});
    xclip.write("vorher markiert");
    xclip.closeWriteChannel();
    QVERIFY(QTest::qWaitFor(
        [this] {
            return selectionText(QStringLiteral("primary")) == QStringLiteral("vorher markiert");
        },
        commandTimeoutMs));

    const Result shot = m_processes->run(
        QStringLiteral("import"), {QStringLiteral("-window"), window, QStringLiteral("png:-")});
    QVERIFY(shot.finished && shot.exitCode == 0);
    const std::optional<TextBand> text = resultTextBand(QImage::fromData(shot.output, "PNG"));
    QVERIFY2(text && text->right - text->left > 40, "no result text found in the window");

    // From just left of the first character to the middle of the text, in
    // steps, as a hand drags.
    const auto move = [&](int x) {
        return m_processes
            ->run(m_xdotool, {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                              QString::number(x), QString::number(text->middle)})
            .finished;
    };
    QVERIFY(move(text->left + 1));
    QVERIFY(
        m_processes->run(m_xdotool, {QStringLiteral("mousedown"), QStringLiteral("1")}).finished);
    const int end = (text->left + text->right) / 2;
    for (int x = text->left + 10; x <= end; x += 10)
        QVERIFY(move(x));
    QVERIFY(move(end));
    QVERIFY(m_processes->run(m_xdotool, {QStringLiteral("mouseup"), QStringLiteral("1")}).finished);

    // The control: the selection is there, since Ctrl+C copies it.
    QVERIFY(pressKeys(window, QStringLiteral("ctrl+c")));
    QVERIFY(QTest::qWaitFor(
        [this] { return clipboardTargets().contains(QStringLiteral("x-kde-passwordManagerHint")); },
        commandTimeoutMs));
    const std::optional<QString> selected = clipboardText();
    QVERIFY2(selected && !selected->isEmpty(), "nothing was selected");

    QCOMPARE(selectionText(QStringLiteral("primary")), std::nullopt);
    QCOMPARE(selectionText(QStringLiteral("primary"), QStringLiteral("TARGETS")), std::nullopt);
}

QTEST_GUILESS_MAIN(X11ClipboardExitTest)
#include "X11ClipboardExitTest.moc"

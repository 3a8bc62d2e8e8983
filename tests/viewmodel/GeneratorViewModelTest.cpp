/*
 * Drives GeneratorViewModel through its public calls with scripted random numbers, a fake
 * clipboard and a clock that moves when a test says so. The fixture builds those three, then the
 * services that refer to them, then a model; handing the services to the model makes it generate
 * its first password, so a test starts with one result on show and one history entry. Tests then
 * change settings, script the next draw, call generate() or a copy method, and compare the state
 * and the number of signals. Copy tests step the clock to just before and exactly onto a deadline.
 * Data-driven tests take settings, draws and expected results from rows.
 */
#include "viewmodel/GeneratorViewModel.h"

#include "FakeClipboard.h"
#include "ManualScheduler.h"
#include "ScriptedSource.h"

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <utility>

using namespace std::chrono_literals;

namespace lunotar {

namespace {

QString word(std::size_t index) {
    // The size is passed along with the pointer because a string_view need not end in a NUL.
    const std::string_view text = SecureGenerator::words.at(index);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Looks a word up by its text, so a test that needs a certain word keeps working when the list is
// reordered. An unknown word ends the program.
std::size_t wordIndex(std::string_view text) {
    for (std::size_t i = 0; i < SecureGenerator::words.size(); ++i) {
        if (SecureGenerator::words[i] == text)
            return i;
    }
    // qFatal does not return, so the path after the loop needs no return value.
    qFatal("not in the word list");
}

// The model's starting settings: the defaults with a length of 10.
GeneratorSettings startSettings() {
    GeneratorSettings settings;
    settings.length = 10;
    return settings;
}

// One word and no number: a single draw picks the result, so every result of
// a test is scripted by one value.
SettingsValue oneWordSettings() {
    GeneratorSettings settings = startSettings();
    settings.mode = GeneratorMode::passphrase;
    settings.wordCount = 1;
    settings.appendNumber = false;
    return SettingsValue{settings};
}

// Changes a copy of the start settings, so a data row differs from them just in what it names. The
// plain function pointer accepts lambdas without captures.
SettingsValue withSettings(void (*change)(GeneratorSettings&)) {
    GeneratorSettings settings = startSettings();
    change(settings);
    return SettingsValue{settings};
}

QString messageOf(const GeneratorError& error) {
    return QString::fromStdString(error.errorDescription());
}

// What a copy of ours leaves on the clipboard: the text, the hint that asks
// clipboard managers not to keep it, and the marker of this copy.
void verifySecretCopy(const FakeClipboard& clipboard, const QString& text) {
    // A failing QCOMPARE returns from this helper and not from the test that called it: the test
    // is marked as failed but runs on.
    QCOMPARE(clipboard.text(), text);
    QCOMPARE(clipboard.lastData(QStringLiteral("text/plain")), text.toUtf8());
    QCOMPARE(clipboard.lastData(QStringLiteral("x-kde-passwordManagerHint")),
             QByteArrayLiteral("secret"));
    // Sorted, so that the check does not depend on the order in which the formats were offered.
    // "application/..." sorts before "text/plain" and "x-kde-...", which puts the marker at index
    // 0.
    QStringList formats = clipboard.lastFormats();
    formats.sort();
    // Has to come before formats[0]: on a wrong count it leaves the helper, so an empty list is
    // not indexed.
    QCOMPARE(formats.size(), 3);
    QVERIFY2(formats[0].startsWith(QStringLiteral("application/x-lunotar-copy-")),
             qPrintable(formats[0]));
    // The marker is checked by its prefix above, so the exact comparison starts at index 1.
    QCOMPARE(formats.mid(1), (QStringList{"text/plain", "x-kde-passwordManagerHint"}));
}

// One word counts log2(76) = 6.248 bits in these tests, so five give 31.24; the other 6.64 bits
// are the number's share, which matches log2(100). The sum is rounded to two decimals and has to
// be compared with a tolerance.
constexpr double passphraseDefaultBits = 37.88; // 5 words and a number

} // namespace

// Qt Test runs the private slots as tests in the order of their declaration. A slot ending in
// _data fills the rows for the slot of the same name, which then runs once per row; init() and
// cleanup() surround each of these runs, so rows share no state.
class GeneratorViewModelTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startState();
    void servicesStartTheModelOnce();
    void failingStartLeavesEverythingEmpty();
    void historyRules_data();
    void historyRules();
    void equalNewestStillUpdatesResult();
    void failureKeepsResult_data();
    void failureKeepsResult();
    void dismissError();
    void errorMessageIsReadOnly();
    void useFromHistory_data();
    void useFromHistory();
    void estimateFollowsCurrentSettings_data();
    void estimateFollowsCurrentSettings();
    void strengthFollowsEntropy();
    void strengthTexts();
    void modeTitles();
    void settingsWriteThrough_data();
    void settingsWriteThrough();
    void everySettingsFieldNotifies();
    void separatorKeepsWhatCanBeSeen_data();
    void separatorKeepsWhatCanBeSeen();

    void copyOfEmptyResultDoesNothing();
    void copyWritesThenResetsAndClears();
    void twoCopiesOneSecondApart();
    void foreignCopySurvivesClearing();
    void twoCopiesTenSecondsApart();
    void sameTextCopiedTwice();
    void modelDestroyedBeforeItsTasks();
    void generateKeepsCopyFeedback();
    void copiedSelectionIsClearedWithoutFeedback();
    void keeperNoticeFollowsTheClipboard();

private:
    void useOneWordPassphrases();
    void generateWord(std::size_t index);
    // Moves the fake clock and runs what falls due on the way, including a task due exactly at the
    // end of the step: the copy tests rely on this when they advance 1399 ms and then 1 ms.
    void advance(std::chrono::milliseconds step) { m_scheduler->advance(step); }

    // Scripts the draws of the services built in init(): a value pushed or a failure set after
    // that still reaches the model.
    testing::ScriptedSource m_random = testing::ScriptedSource::countingUp();
    // The order of these members matters. The services are built from the clipboard and the
    // scheduler, and the model gets a bare pointer to the services, so each one has to outlive
    // those declared after it.
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<GeneratorViewModel> m_model;
};

void GeneratorViewModelTest::init() {
    // Replaced before source() is called below, so that values or failures left over from the
    // previous test do not reach this one.
    m_random = testing::ScriptedSource::countingUp();
    m_clipboard = std::make_unique<FakeClipboard>();
    m_scheduler = std::make_unique<ManualScheduler>();
    m_services = std::make_unique<AppServices>(m_random.source(), *m_clipboard, *m_scheduler);
    m_model = std::make_unique<GeneratorViewModel>();
    // This call generates the start result, so a spy that a test creates later does not count its
    // signals.
    m_model->setServices(m_services.get());
}

// Takes things down in the reverse order of init(), users before what they use. Some tests have
// already destroyed the model; resetting an empty pointer does nothing.
void GeneratorViewModelTest::cleanup() {
    m_model.reset();
    m_services.reset();
    m_scheduler.reset();
    m_clipboard.reset();
}

// Changes the settings and nothing else: the start password stays on show and in the history until
// the next generate().
void GeneratorViewModelTest::useOneWordPassphrases() {
    m_model->setSettings(oneWordSettings());
}

// Needs the settings of useOneWordPassphrases(): there the single draw is the index of the word.
// generateWord(1) pushes 1 and expects word(1). The index must lie within the word list. The
// comparison also catches a generate() that failed and left the old result standing.
void GeneratorViewModelTest::generateWord(std::size_t index) {
    m_random.push(index);
    m_model->generate();
    QCOMPARE(m_model->generated(), word(index));
}

// Checks the state that init() leaves behind, which the other tests take as given.
void GeneratorViewModelTest::startState() {
    QCOMPARE(m_model->engineSettings(), startSettings());
    QCOMPARE(m_model->settings().length(), qint64{10});

    const QString generated = m_model->generated();
    QCOMPARE(generated.size(), 10);
    for (const QChar c : generated)
        QVERIFY2(!SecureGenerator::isAmbiguous(c.toLatin1()), qPrintable(generated));
    // The start result is an ordinary history entry; tests with expected histories write it as -1.
    QCOMPARE(m_model->history(), QStringList{generated});

    // About 62.3 bits, which the next line expects to be rated Fair.
    QCOMPARE(m_model->entropy(), 10 * std::log2(75.0));
    QCOMPARE(m_model->strength().value(), qmlenums::PasswordStrength::Fair);
    QVERIFY(!m_model->copied());
    QVERIFY(!m_model->hasError());
    QCOMPARE(m_model->errorMessage(), QString());

    // Nothing was started: copying is the only thing that schedules.
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
}

// A model without services has to accept calls and do nothing. The first services start it, and
// later ones are refused with a warning.
void GeneratorViewModelTest::servicesStartTheModelOnce() {
    GeneratorViewModel model;
    QSignalSpy servicesSpy(&model, &GeneratorViewModel::servicesChanged);
    QSignalSpy generatedSpy(&model, &GeneratorViewModel::generatedChanged);
    // Without services there is nothing to draw from and nowhere to copy to.
    model.generate();
    // Text is given here, so it is the lack of services that has to stop these calls and not an
    // empty argument.
    model.useFromHistory(QStringLiteral("abc"));
    model.copySelection(QStringLiteral("abc"));
    QCOMPARE(model.generated(), QString());
    QCOMPARE(model.clearingSeconds(), 0);
    QCOMPARE(generatedSpy.count(), 0);
    QCOMPARE(m_clipboard->writeCount(), 0);

    // The fixture's own model has already drawn from this source, so the count is taken right
    // before the start and compared with the count after it.
    const std::int64_t calls = m_random.calls();
    model.setServices(m_services.get());
    QCOMPARE(servicesSpy.count(), 1);
    QCOMPARE(generatedSpy.count(), 1);
    QCOMPARE(model.generated().size(), 10);
    QVERIFY(m_random.calls() > calls);
    // The services were built without timings of their own, so this is the default of 30 seconds;
    // before the start the model reported 0.
    QCOMPARE(model.clearingSeconds(), 30);

    // Tasks already pending belong to the first clipboard and clock: the
    // model keeps them.
    FakeClipboard otherClipboard;
    // A separate clipboard, clock and set of timings, so that a model that did switch over would
    // show it in where its copy lands.
    ManualScheduler otherScheduler;
    AppServices other(m_random.source(), otherClipboard, otherScheduler,
                      CopyTimings{std::chrono::milliseconds{100}, std::chrono::seconds{3}});
    // Has to be announced before the call that warns. The test also fails if the warning does not
    // come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("keeps the services"));
    model.setServices(&other);
    QCOMPARE(model.services(), m_services.get());
    QCOMPARE(servicesSpy.count(), 1);
    model.copyToClipboard();
    QCOMPARE(m_clipboard->text(), model.generated());
    QVERIFY(otherClipboard.isEmpty());
}

// When the very first draw fails there is no earlier result to keep, so text, entropy and history
// stay empty and just the error is set. The settings are in place all the same, ready for another
// try.
void GeneratorViewModelTest::failingStartLeavesEverythingEmpty() {
    testing::ScriptedSource failing;
    failing.setFailing(5);
    // Declared before the model, so the model is destroyed first and its pointer to the services
    // does not dangle.
    AppServices services(failing.source(), *m_clipboard, *m_scheduler);
    GeneratorViewModel model;
    model.setServices(&services);

    QCOMPARE(model.generated(), QString());
    QCOMPARE(model.entropy(), 0.0);
    QCOMPARE(model.history(), QStringList());
    QVERIFY(model.hasError());
    QCOMPARE(model.errorMessage(), messageOf(GeneratorError::randomFailure(5)));
    QCOMPARE(model.engineSettings(), startSettings());
}

// A new result goes to the front unless it equals the newest entry, and the list holds six at
// most.
void GeneratorViewModelTest::historyRules_data() {
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QList<int>>("expected"); // word indices, newest first; -1 is the start result
    QTest::addColumn<int>("insertions");

    QTest::addRow("A, B, A keeps all three") << QList<int>{0, 1, 0} << QList<int>{0, 1, 0, -1} << 3;
    QTest::addRow("equal newest is not added") << QList<int>{3, 3} << QList<int>{3, -1} << 1;
    // Step by step: 3 is added, 4 is added, the second 4 equals the newest and is skipped, and the
    // last 3 is added because the newest is 4. That makes three insertions, with 3 in the list
    // twice.
    QTest::addRow("equal further down is added")
        << QList<int>{3, 4, 4, 3} << QList<int>{3, 4, 3, -1} << 3;
    // The start result counts as one of the seven, so these six draws push it out.
    QTest::addRow("seven results keep the six newest")
        << QList<int>{10, 11, 12, 13, 14, 15} << QList<int>{15, 14, 13, 12, 11, 10} << 6;
    // One draw more also pushes out 10, the oldest word. The signal still comes with each
    // insertion, although the length stays at six.
    QTest::addRow("eight results keep the six newest")
        << QList<int>{10, 11, 12, 13, 14, 15, 16} << QList<int>{16, 15, 14, 13, 12, 11} << 7;
}

void GeneratorViewModelTest::historyRules() {
    QFETCH(QList<int>, draws);
    QFETCH(QList<int>, expected);
    QFETCH(int, insertions);

    // Read before anything is drawn: this is the text that -1 stands for in the expected lists.
    const QString start = m_model->generated();
    useOneWordPassphrases();
    // Created after the start result went in, so the count covers the draws of this row alone.
    QSignalSpy historySpy(m_model.get(), &GeneratorViewModel::historyChanged);
    for (const int draw : draws)
        generateWord(static_cast<std::size_t>(draw));

    QStringList expectedHistory;
    for (const int index : expected)
        expectedHistory.append(index < 0 ? start : word(static_cast<std::size_t>(index)));
    QCOMPARE(m_model->history(), expectedHistory);
    QCOMPARE(historySpy.count(), insertions);
}

// Skipping an equal history entry must not skip the rest: the shown text, the entropy and the
// error still have to follow the new result.
void GeneratorViewModelTest::equalNewestStillUpdatesResult() {
    const QString start = m_model->generated();
    useOneWordPassphrases();
    generateWord(1); // history: B, start

    // Show the start password with its password estimate, then fail once.
    m_model->setSettings(SettingsValue{startSettings()});
    // The start password is now shown with 62.3 bits, while the coming word has log2(76), about
    // 6.25. Without this detour the text and the entropy would already match the next result, and
    // no signal could prove the update.
    m_model->useFromHistory(start);
    m_model->setSettings(oneWordSettings());
    // A pushed failure is used up by one draw, unlike setFailing(), so the generateWord() below
    // works again.
    m_random.pushFailure(9);
    m_model->generate();
    QVERIFY(m_model->hasError());

    QSignalSpy historySpy(m_model.get(), &GeneratorViewModel::historyChanged);
    QSignalSpy generatedSpy(m_model.get(), &GeneratorViewModel::generatedChanged);
    QSignalSpy entropySpy(m_model.get(), &GeneratorViewModel::entropyChanged);
    QSignalSpy errorSpy(m_model.get(), &GeneratorViewModel::errorMessageChanged);
    generateWord(1);

    // The word was drawn twice but stands in the list once, because it was still the newest entry
    // while the start password was on show.
    QCOMPARE(m_model->history(), (QStringList{word(1), start}));
    QCOMPARE(historySpy.count(), 0);
    QCOMPARE(generatedSpy.count(), 1);
    QCOMPARE(entropySpy.count(), 1);
    QCOMPARE(m_model->entropy(), std::log2(76.0));
    QCOMPARE(errorSpy.count(), 1);
    QVERIFY(!m_model->hasError());
}

// Two rows fail because of the settings and one because of the source. Each carries the exact
// message the user has to see.
void GeneratorViewModelTest::failureKeepsResult_data() {
    QTest::addColumn<SettingsValue>("failing");
    QTest::addColumn<int>("randomStatus"); // 0: the source works
    QTest::addColumn<QString>("message");

    QTest::addRow("no group") << withSettings([](GeneratorSettings& s) {
        s.lowercase = s.uppercase = s.numbers = s.symbols = false;
    }) << 0 << QStringLiteral("Bitte mindestens eine Zeichengruppe aktivieren.");
    // Four groups are on and each has to appear, so three characters cannot hold them all.
    QTest::addRow("too short for every group")
        << withSettings([](GeneratorSettings& s) { s.length = 3; }) << 0
        << QStringLiteral(
               "Die Länge muss mindestens 4 betragen, damit jede Gruppe vorkommen kann.");
    QTest::addRow("random source fails")
        << SettingsValue{startSettings()} << 13 << messageOf(GeneratorError::randomFailure(13));
}

// A failed generate() may change the error message and nothing else; the next success takes the
// message away.
void GeneratorViewModelTest::failureKeepsResult() {
    QFETCH(SettingsValue, failing);
    QFETCH(int, randomStatus);
    QFETCH(QString, message);

    // Copied first, so that the feedback is on and a failure that switched it off would be
    // noticed.
    m_model->copyToClipboard();
    const QString generated = m_model->generated();
    const double entropy = m_model->entropy();
    const QStringList history = m_model->history();

    m_model->setSettings(failing);
    if (randomStatus != 0)
        m_random.setFailing(randomStatus);
    // The spies start after the settings were changed, so they see just what generate() does.
    QSignalSpy generatedSpy(m_model.get(), &GeneratorViewModel::generatedChanged);
    QSignalSpy entropySpy(m_model.get(), &GeneratorViewModel::entropyChanged);
    QSignalSpy historySpy(m_model.get(), &GeneratorViewModel::historyChanged);
    QSignalSpy copiedSpy(m_model.get(), &GeneratorViewModel::copiedChanged);
    QSignalSpy errorSpy(m_model.get(), &GeneratorViewModel::errorMessageChanged);
    m_model->generate();

    QCOMPARE(m_model->errorMessage(), message);
    QVERIFY(m_model->hasError());
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(m_model->generated(), generated);
    QCOMPARE(m_model->entropy(), entropy);
    QCOMPARE(m_model->history(), history);
    QVERIFY(m_model->copied());
    // Counts cannot be negative, so a sum of 0 means that none of the four signals was sent.
    QCOMPARE(generatedSpy.count() + entropySpy.count() + historySpy.count() + copiedSpy.count(), 0);

    // Back to working settings (one group on again): the message goes with the new result.
    m_random.setFailing(std::nullopt);
    // Starts again from the start settings, which also brings the length back from 3 to 10 in the
    // row that was too short.
    m_model->setSettings(
        withSettings([](GeneratorSettings& s) { s.lowercase = s.uppercase = s.symbols = false; }));
    m_model->generate();
    QVERIFY(!m_model->hasError());
    // One signal when the message appeared and one when it went.
    QCOMPARE(errorSpy.count(), 2);
    QCOMPARE(m_model->history().size(), history.size() + 1);
    QCOMPARE(m_model->history().first(), m_model->generated());
    // Just the digits are on and ambiguous characters are avoided, which leaves out 0 and 1.
    for (const QChar c : m_model->generated())
        QVERIFY2(c >= u'2' && c <= u'9', qPrintable(m_model->generated()));
}

void GeneratorViewModelTest::dismissError() {
    const QString generated = m_model->generated();
    const QStringList history = m_model->history();
    m_random.pushFailure(3);
    m_model->generate();
    QVERIFY(m_model->hasError());

    QSignalSpy errorSpy(m_model.get(), &GeneratorViewModel::errorMessageChanged);
    QSignalSpy generatedSpy(m_model.get(), &GeneratorViewModel::generatedChanged);
    m_model->dismissError();
    QVERIFY(!m_model->hasError());
    QCOMPARE(m_model->errorMessage(), QString());
    QCOMPARE(errorSpy.count(), 1);
    // Dismissing is about the message only: the result under it stays.
    QCOMPARE(m_model->generated(), generated);
    QCOMPARE(m_model->history(), history);
    QCOMPARE(generatedSpy.count(), 0);

    // With no message left there is nothing to change, so a second dismissal sends no signal.
    m_model->dismissError();
    QCOMPARE(errorSpy.count(), 1);
}

// QML reads these two through the meta-object, so the test does too. Both have to name the same
// notify signal, or a binding to one of them would miss an update.
void GeneratorViewModelTest::errorMessageIsReadOnly() {
    const QMetaObject& meta = GeneratorViewModel::staticMetaObject;
    for (const char* name : {"errorMessage", "hasError"}) {
        // An unknown name gives index -1 and with it an invalid property, which the isValid()
        // check reports under the name.
        const QMetaProperty property = meta.property(meta.indexOfProperty(name));
        QVERIFY2(property.isValid() && !property.isWritable(), name);
        QCOMPARE(property.notifySignal(),
                 QMetaMethod::fromSignal(&GeneratorViewModel::errorMessageChanged));
    }
    QCOMPARE(meta.property(meta.indexOfProperty("errorMessage")).metaType(),
             QMetaType::fromType<QString>());
}

// A new result is compared with the first history entry, not with the text on show, and the two
// differ after an older entry was picked.
void GeneratorViewModelTest::useFromHistory_data() {
    QTest::addColumn<int>("nextDraw");
    QTest::addColumn<QList<int>>("expected"); // word indices, newest first; -1 is the start result

    // History before: 22, 21, 20, start; the third entry (20) is shown again.
    QTest::addRow("equal to the chosen entry is added") << 20 << QList<int>{20, 22, 21, 20, -1};
    // 22 is not on show at this point, yet it is still the first entry, so drawing it again adds
    // nothing.
    QTest::addRow("equal to the first entry is not added") << 22 << QList<int>{22, 21, 20, -1};
}

// Picking an entry changes what is shown. It must not reorder the history, clear a standing error
// or end the copy feedback.
void GeneratorViewModelTest::useFromHistory() {
    QFETCH(int, nextDraw);
    QFETCH(QList<int>, expected);

    const QString start = m_model->generated();
    useOneWordPassphrases();
    generateWord(20);
    generateWord(21);
    generateWord(22);
    // The copy and the failure below set up feedback and an error message, so that the test can
    // see both survive the pick.
    m_model->copyToClipboard();
    m_random.pushFailure(1);
    m_model->generate();
    const QString message = m_model->errorMessage();
    const QStringList history = m_model->history();

    QSignalSpy historySpy(m_model.get(), &GeneratorViewModel::historyChanged);
    // The list is 22, 21, 20, start, so index 2 is word 20.
    m_model->useFromHistory(history.at(2));
    QCOMPARE(m_model->generated(), word(20));
    QCOMPARE(m_model->history(), history);
    QCOMPARE(historySpy.count(), 0);
    QCOMPARE(m_model->errorMessage(), message);
    QVERIFY(m_model->copied());

    generateWord(static_cast<std::size_t>(nextDraw));
    QStringList expectedHistory;
    for (const int index : expected)
        expectedHistory.append(index < 0 ? start : word(static_cast<std::size_t>(index)));
    QCOMPARE(m_model->history(), expectedHistory);
}

// An entry is rated by the settings in force when it is shown, not by those it was made with,
// since the history holds bare strings.
void GeneratorViewModelTest::estimateFollowsCurrentSettings_data() {
    QTest::addColumn<bool>("passphraseEntry"); // else the start password
    QTest::addColumn<SettingsValue>("shownWith");
    QTest::addColumn<double>("bits");

    // Nine letters. Rated as a password with all groups this gives 9 * log2(75), about 56.1 bits;
    // with digits only 9 * log2(10), about 29.9.
    const auto kleeblatt = static_cast<double>(std::string_view("kleeblatt").size());
    // Rated as a passphrase, the length of the text plays no part: the estimate comes from the
    // word count and the number.
    QTest::addRow("password shown as passphrase")
        << false << withSettings([](GeneratorSettings& s) { s.mode = GeneratorMode::passphrase; })
        << passphraseDefaultBits;
    QTest::addRow("passphrase shown as password")
        << true << SettingsValue{startSettings()} << kleeblatt * std::log2(75.0);
    QTest::addRow("passphrase shown as digits-only password")
        << true
        << withSettings([](GeneratorSettings& s) { s.lowercase = s.uppercase = s.symbols = false; })
        << kleeblatt * std::log2(10.0);
    // Without a group there are no characters to choose from, and the estimate has to be exactly 0
    // and not the logarithm of zero.
    QTest::addRow("password shown with no group")
        << false << withSettings([](GeneratorSettings& s) {
               s.lowercase = s.uppercase = s.numbers = s.symbols = false;
           })
        << 0.0;
}

void GeneratorViewModelTest::estimateFollowsCurrentSettings() {
    QFETCH(bool, passphraseEntry);
    QFETCH(SettingsValue, shownWith);
    QFETCH(double, bits);

    const QString start = m_model->generated();
    useOneWordPassphrases();
    generateWord(wordIndex("kleeblatt"));

    // Has to come before useFromHistory(), which makes the estimate from the settings of that
    // moment.
    m_model->setSettings(shownWith);
    m_model->useFromHistory(passphraseEntry ? word(wordIndex("kleeblatt")) : start);
    // The tolerance covers the rounding of the 37.88 in the first row, where the exact sum is
    // about 37.8835.
    QVERIFY2(std::abs(m_model->entropy() - bits) < 0.005,
             qPrintable(QString::number(m_model->entropy())));
}

// The rating table itself is the engine's and tested there; the model has
// to rate the entropy it shows, and announce a new rating with it.
void GeneratorViewModelTest::strengthFollowsEntropy() {
    const PasswordStrength before = m_model->strength().engineValue();
    QCOMPARE(before, SecureGenerator::strength(m_model->entropy()));

    // One character more: from one step to the next.
    m_model->setSettings(withSettings([](GeneratorSettings& s) { s.length = 11; }));
    QSignalSpy entropySpy(m_model.get(), &GeneratorViewModel::entropyChanged);
    m_model->generate();

    QCOMPARE(m_model->strength().engineValue(), SecureGenerator::strength(m_model->entropy()));
    // Guards the comparison above: a rating that stayed the same would not show whether the model
    // had updated it.
    QVERIFY(m_model->strength().engineValue() != before);
    // strength has no signal of its own: it is announced with the entropy.
    QCOMPARE(entropySpy.count(), 1);
    // A QML binding to strength refreshes on the signal named here, so a different or missing one
    // would leave an old rating on screen.
    const QMetaObject& meta = GeneratorViewModel::staticMetaObject;
    QCOMPARE(meta.property(meta.indexOfProperty("strength")).notifySignal(),
             QMetaMethod::fromSignal(&GeneratorViewModel::entropyChanged));
}

// QML gets each step as its own enum, with the engine's texts.
void GeneratorViewModelTest::strengthTexts() {
    // Spelled out pair by pair, so that two swapped steps in the conversion are noticed.
    const std::array steps{std::pair{PasswordStrength::weak, qmlenums::PasswordStrength::Weak},
                           std::pair{PasswordStrength::fair, qmlenums::PasswordStrength::Fair},
                           std::pair{PasswordStrength::good, qmlenums::PasswordStrength::Good},
                           std::pair{PasswordStrength::strong, qmlenums::PasswordStrength::Strong}};
    for (const auto& [strength, value] : steps) {
        const StrengthValue shown{strength};
        QCOMPARE(shown.value(), value);
        QCOMPARE(shown.engineValue(), strength);
        // The engine's texts come with a size, which is passed on. Titles are read as UTF-8, image
        // names as Latin-1.
        QCOMPARE(shown.title(), QString::fromUtf8(title(strength).data(),
                                                  static_cast<qsizetype>(title(strength).size())));
        QCOMPARE(shown.systemImage(),
                 QString::fromLatin1(systemImage(strength).data(),
                                     static_cast<qsizetype>(systemImage(strength).size())));
    }
}

void GeneratorViewModelTest::modeTitles() {
    QCOMPARE(GeneratorViewModel::modeTitle(qmlenums::GeneratorMode::Password), "Passwort");
    QCOMPARE(GeneratorViewModel::modeTitle(qmlenums::GeneratorMode::Passphrase), "Passphrase");
    // A value QML may pass that names no mode: the cast is the point.
    // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange)
    QCOMPARE(GeneratorViewModel::modeTitle(static_cast<qmlenums::GeneratorMode>(7)), QString());
    // Each engine mode has to survive the way to QML and back; a new mode without a counterpart
    // fails here.
    for (const GeneratorMode mode : allGeneratorModes)
        QCOMPARE(qmlenums::fromQml(qmlenums::toQml(mode)), mode);
}

// One field is written per row. Rows marked false write the value the field already has, or one
// that has to be refused, and expect no signal.
void GeneratorViewModelTest::settingsWriteThrough_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("changes");

    QTest::addRow("mode Passphrase")
        << QByteArray("mode") << QVariant::fromValue(qmlenums::GeneratorMode::Passphrase) << true;
    QTest::addRow("mode unchanged")
        << QByteArray("mode") << QVariant::fromValue(qmlenums::GeneratorMode::Password) << false;
    // A value QML may write that names no mode: the cast is the point.
    // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange)
    const auto noMode = static_cast<qmlenums::GeneratorMode>(2);
    // The model has to keep its old mode here, so this row counts as no change although the
    // written value differs.
    QTest::addRow("mode outside the enum")
        << QByteArray("mode") << QVariant::fromValue(noMode) << false;
    QTest::addRow("length 11") << QByteArray("length") << QVariant(11) << true;
    QTest::addRow("length unchanged") << QByteArray("length") << QVariant(10) << false;
    QTest::addRow("lowercase off") << QByteArray("lowercase") << QVariant(false) << true;
    QTest::addRow("lowercase unchanged") << QByteArray("lowercase") << QVariant(true) << false;
    QTest::addRow("uppercase off") << QByteArray("uppercase") << QVariant(false) << true;
    QTest::addRow("numbers off") << QByteArray("numbers") << QVariant(false) << true;
    QTest::addRow("symbols off") << QByteArray("symbols") << QVariant(false) << true;
    QTest::addRow("avoidAmbiguous off") << QByteArray("avoidAmbiguous") << QVariant(false) << true;
    QTest::addRow("requireEveryGroup off")
        << QByteArray("requireEveryGroup") << QVariant(false) << true;
    QTest::addRow("wordCount 7") << QByteArray("wordCount") << QVariant(7) << true;
    QTest::addRow("wordCount unchanged") << QByteArray("wordCount") << QVariant(5) << false;
    QTest::addRow("separator ab") << QByteArray("separator") << QVariant("ab") << true;
    QTest::addRow("separator empty") << QByteArray("separator") << QVariant("") << true;
    // Three visible characters, the most a separator keeps: the thumb and its skin tone count as
    // one. It also shows that text outside ASCII reaches the engine intact.
    const QVariant nonAscii(QStringLiteral("·ß👍🏽"));
    QTest::addRow("separator non-ASCII") << QByteArray("separator") << nonAscii << true;
    QTest::addRow("separator unchanged") << QByteArray("separator") << QVariant("-") << false;
    QTest::addRow("capitalizeWords on") << QByteArray("capitalizeWords") << QVariant(true) << true;
    QTest::addRow("capitalizeWords unchanged")
        << QByteArray("capitalizeWords") << QVariant(false) << false;
    QTest::addRow("appendNumber off") << QByteArray("appendNumber") << QVariant(false) << true;
}

// Edits a copy of the settings and hands the whole value back, by property name as QML does.
void GeneratorViewModelTest::settingsWriteThrough() {
    QFETCH(QByteArray, field);
    QFETCH(QVariant, value);
    QFETCH(bool, changes);

    const QMetaObject& meta = SettingsValue::staticMetaObject;
    // A misspelt field name in a row gives an invalid property and fails in the next line.
    const QMetaProperty property = meta.property(meta.indexOfProperty(field.constData()));
    QVERIFY(property.isValid());
    const GeneratorSettings before = m_model->engineSettings();
    const QString generated = m_model->generated();

    QSignalSpy settingsSpy(m_model.get(), &GeneratorViewModel::settingsChanged);
    SettingsValue edited = m_model->settings();
    QVERIFY(property.writeOnGadget(&edited, value));
    m_model->setSettings(edited);

    QCOMPARE(settingsSpy.count(), changes ? 1 : 0);
    QCOMPARE(m_model->engineSettings() != before, changes);
    const SettingsValue after = m_model->settings();
    // Read back just for real changes, since the mode outside the enum must not come back as
    // written.
    if (changes)
        QCOMPARE(property.readOnGadget(&after), value);
    // The panel regenerates; the model itself does not.
    QCOMPARE(m_model->generated(), generated);
    // The engine holds the separator as UTF-8 bytes, which is what toStdString() produces.
    if (field == "separator")
        QCOMPARE(m_model->engineSettings().separator, value.toString().toStdString());
}

// Walks through the properties by index, so that no field has to be remembered by name, and
// changes each to a different value.
void GeneratorViewModelTest::everySettingsFieldNotifies() {
    // Catches a field that the write-through or the equality would miss.
    const QMetaObject& meta = SettingsValue::staticMetaObject;
    // Fails as soon as a field is added or removed, as a reminder to bring the expected settings
    // at the end up to date.
    QCOMPARE(meta.propertyCount(), 12);
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // Taken from the model anew in each pass, so the changes add up and the final comparison
        // covers them all at once.
        SettingsValue edited = m_model->settings();
        const QVariant current = property.readOnGadget(&edited);
        QVariant changed;
        // The type decides what a different value is: a flag is flipped, a number goes up by one,
        // the mode switches to the other one, and text gets an "x".
        if (current.metaType() == QMetaType::fromType<bool>())
            changed = !current.toBool();
        else if (current.metaType() == QMetaType::fromType<int>())
            changed = current.toInt() + 1;
        else if (current.metaType() == QMetaType::fromType<qmlenums::GeneratorMode>())
            changed = QVariant::fromValue(current.value<qmlenums::GeneratorMode>() ==
                                                  qmlenums::GeneratorMode::Password
                                              ? qmlenums::GeneratorMode::Passphrase
                                              : qmlenums::GeneratorMode::Password);
        else
            changed = current.toString() + "x";
        QVERIFY(property.writeOnGadget(&edited, changed));

        QSignalSpy settingsSpy(m_model.get(), &GeneratorViewModel::settingsChanged);
        m_model->setSettings(edited);
        QVERIFY2(settingsSpy.count() == 1, property.name());
        const SettingsValue after = m_model->settings();
        QVERIFY2(property.readOnGadget(&after) == changed, property.name());
    }
    // Every field was changed once, so nothing is left at its start value.
    GeneratorSettings expected = startSettings();
    // Each line is the start value after its one change: length 10 to 11, word count 5 to 6,
    // separator "-" to "-x", and capitalizeWords, the one flag that starts off, now on.
    expected.mode = GeneratorMode::passphrase;
    expected.length = 11;
    expected.lowercase = expected.uppercase = expected.numbers = expected.symbols = false;
    expected.avoidAmbiguous = expected.requireEveryGroup = false;
    expected.wordCount = 6;
    expected.separator = "-x";
    expected.capitalizeWords = true;
    expected.appendNumber = false;
    QCOMPARE(m_model->engineSettings(), expected);
}

// A separator loses what cannot be seen and is cut to three visible characters. The rows pair what
// is written with what has to be left.
void GeneratorViewModelTest::separatorKeepsWhatCanBeSeen_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("kept");

    const QString accents(100, QChar(0x0301));
    QTest::addRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << "ab";
    QTest::addRow("tab, CR, LF") << "\t-\r\n"
                                 << "-";
    QTest::addRow("ESC and BEL") << "\x1b+\x07"
                                 << "+";
    QTest::addRow("right-to-left override") << QStringLiteral("\u202e~") << "~";
    QTest::addRow("zero-width space and soft hyphen") << QStringLiteral("\u200b.\u00ad") << ".";
    // Counted in characters as the reader sees them, not in code units: the emoji with a skin tone
    // below takes four units and still stays whole.
    QTest::addRow("more than three clusters") << "abcd"
                                              << "abc";
    QTest::addRow("Hebrew stays") << QStringLiteral("שלו") << QStringLiteral("שלו");
    const QString thumbsUp = QStringLiteral("👍🏽");
    QTest::addRow("emoji with skin tone stays") << thumbsUp << thumbsUp;
    // Tag characters are invisible on their own, so they go here. In the flag further down they
    // are part of one visible emoji and have to stay.
    QTest::addRow("tags after a hyphen") << QStringLiteral("-\U000E0041\U000E0042") << "-";
    // These are replaced by plain spaces rather than removed, so the separator keeps its width of
    // two characters.
    QTest::addRow("no-break and ideographic space") << QStringLiteral("\u00A0\u3000") << "  ";
    QTest::addRow("private use and object replacement") << QStringLiteral("\uE000+\uFFFC") << "+";
    QTest::addRow("Scotland's flag stays")
        << QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074"
                          "\U000E007F")
        << QStringLiteral("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074"
                          "\U000E007F");
    // Between two words they would stand on the letters around them.
    for (const char16_t mark : {u'\u0301', u'\u20DD', u'\u0E31', u'\u093F', u'\u0489'}) {
        // A mark alone would attach itself to the last letter of the word before it, so nothing
        // may be left. On a hyphen, as in the next row, it has a base and stays.
        QTest::addRow("U+%04X with no base", static_cast<unsigned>(mark))
            << QString(QChar(mark)) << "";
        QTest::addRow("U+%04X on a hyphen", static_cast<unsigned>(mark))
            << QStringLiteral("-") + QChar(mark) << QStringLiteral("-") + QChar(mark);
    }
    // A hundred marks on one letter are still a single visible character, so the limit of three
    // would let them through. A second limit keeps 30 of them.
    QTest::addRow("combining marks capped")
        << QStringLiteral("x") + accents << QStringLiteral("x") + accents.left(30);
}

void GeneratorViewModelTest::separatorKeepsWhatCanBeSeen() {
    QFETCH(QString, written);
    QFETCH(QString, kept);

    SettingsValue edited = m_model->settings();
    // Separators appear in passphrases only, so the mode is needed for the check on the generated
    // text below.
    edited.setMode(qmlenums::GeneratorMode::Passphrase);
    edited.setSeparator(written);
    m_model->setSettings(edited);
    QCOMPARE(m_model->settings().separator(), kept);

    // The generator only ever sees the kept separator.
    m_model->generate();
    // For rows that keep nothing this holds for any text, so there the check after it does the
    // work.
    QVERIFY2(m_model->generated().contains(kept), qPrintable(m_model->generated()));
    if (written != kept)
        QVERIFY(!m_model->generated().contains(written));

    // Writing the same text again changes nothing.
    QSignalSpy settingsSpy(m_model.get(), &GeneratorViewModel::settingsChanged);
    // Hands in the unfiltered value once more. The model has to see that it comes to the same
    // settings, or an input field that writes its text repeatedly would set off a change each
    // time.
    m_model->setSettings(edited);
    QCOMPARE(settingsSpy.count(), 0);
}

// With nothing to copy, the clipboard must keep what another program put there, and no clearing
// may be scheduled that could hit it later.
void GeneratorViewModelTest::copyOfEmptyResultDoesNothing() {
    testing::ScriptedSource failing;
    // The lasting failure makes the start fail, which leaves the model with an empty result.
    failing.setFailing(5);
    AppServices services(failing.source(), *m_clipboard, *m_scheduler);
    GeneratorViewModel model;
    model.setServices(&services);
    // Puts text there that a wrong write or clear would destroy. It does not count as a write of
    // ours.
    m_clipboard->foreignCopy(QStringLiteral("fremd"));
    QSignalSpy copiedSpy(&model, &GeneratorViewModel::copiedChanged);

    model.copyToClipboard();

    QCOMPARE(m_clipboard->text(), QStringLiteral("fremd"));
    QCOMPARE(m_clipboard->writeCount(), 0);
    QCOMPARE(m_clipboard->clearCount(), 0);
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
    QVERIFY(!model.copied());
    QCOMPARE(copiedSpy.count(), 0);
}

// Follows one copy through both of its deadlines: the feedback ends after 1.4 seconds, the
// clipboard is emptied after 30.
void GeneratorViewModelTest::copyWritesThenResetsAndClears() {
    QSignalSpy copiedSpy(m_model.get(), &GeneratorViewModel::copiedChanged);
    QSignalSpy clearedSpy(m_model.get(), &GeneratorViewModel::clipboardCleared);
    m_model->copyToClipboard();

    verifySecretCopy(*m_clipboard, m_model->generated());
    // A copy replaces what was there: no clear before it.
    QCOMPARE(m_clipboard->clearCount(), 0);
    QVERIFY(m_model->copied());
    QCOMPARE(copiedSpy.count(), 1);

    // Checked 1 ms before the deadline and again exactly on it, so a feedback time that is off by
    // a little in either direction fails.
    advance(1399ms);
    QVERIFY(m_model->copied());
    advance(1ms);
    QVERIFY(!m_model->copied());
    QCOMPARE(copiedSpy.count(), 2);

    // 1400 ms have passed, so this step of 28599 ms ends at 29999 ms, 1 ms before the clearing.
    advance(30s - 1400ms - 1ms);
    QCOMPARE(m_clipboard->text(), m_model->generated());
    QCOMPARE(clearedSpy.count(), 0);
    advance(1ms);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_clipboard->clearCount(), 1);
    QCOMPARE(clearedSpy.count(), 1);
    // The formats have to go as well, or the marker and the hint would outlast the text.
    QCOMPARE(m_clipboard->lastFormats(), QStringList());
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
    QVERIFY(!m_clipboard->pendingClear().isPending());
}

void GeneratorViewModelTest::twoCopiesOneSecondApart() {
    QSignalSpy copiedSpy(m_model.get(), &GeneratorViewModel::copiedChanged);
    m_model->copyToClipboard();
    advance(1s);
    m_model->copyToClipboard();
    QVERIFY(m_model->copied());

    // Every copy's reset runs; the first one ends the feedback of both.
    advance(400ms);
    QVERIFY(!m_model->copied());
    advance(1s);
    QVERIFY(!m_model->copied());
    // The first copy switched the feedback on and the first reset switched it off. The second copy
    // and the second reset found the state already as they wanted it and sent nothing.
    QCOMPARE(copiedSpy.count(), 2);
}

// The clearing task may empty the clipboard only while our own copy is still on it.
void GeneratorViewModelTest::foreignCopySurvivesClearing() {
    QSignalSpy clearedSpy(m_model.get(), &GeneratorViewModel::clipboardCleared);
    m_model->copyToClipboard();
    advance(10s);
    m_clipboard->foreignCopy(QStringLiteral("aus einem anderen Programm"));
    advance(20s);
    // Nothing was emptied, so nothing is announced.
    QCOMPARE(clearedSpy.count(), 0);
    // The task did run at 30 seconds; it was not called off when the foreign text arrived.
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
    QCOMPARE(m_clipboard->text(), QStringLiteral("aus einem anderen Programm"));
}

// Each copy gets its full 30 seconds. The copies are made at 0 and 10 seconds, so the tasks run at
// 30 and 40.
void GeneratorViewModelTest::twoCopiesTenSecondsApart() {
    QSignalSpy clearedSpy(m_model.get(), &GeneratorViewModel::clipboardCleared);
    m_model->copyToClipboard();
    advance(10s);
    m_model->generate();
    const QString second = m_model->generated();
    m_model->copyToClipboard();

    // The clock now stands at 30 seconds, where the first copy's task runs.
    advance(20s);
    QCOMPARE(m_clipboard->text(), second);
    advance(10s - 1ms);
    QCOMPARE(m_clipboard->text(), second);
    // The first copy's task found the second copy and left it.
    QCOMPARE(clearedSpy.count(), 0);
    advance(1ms);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(clearedSpy.count(), 1);
}

// Both copies hold the same text, so comparing texts would let the first task clear the second
// copy five seconds early. The marker of each copy tells them apart.
void GeneratorViewModelTest::sameTextCopiedTwice() {
    const QString text = m_model->generated();
    m_model->copyToClipboard();
    advance(5s);
    m_model->copyToClipboard();
    QCOMPARE(m_clipboard->writeCount(), 2);

    // 30 seconds after the first copy and 25 after the second, so the text has to be there still.
    advance(25s);
    QCOMPARE(m_clipboard->text(), text);
    // Read just before the last step, so that the comparison below counts the clear of that step
    // alone.
    const int clears = m_clipboard->clearCount();
    advance(5s);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_clipboard->clearCount(), clears + 1);
}

// The password must leave the clipboard even if the model is gone by then. The services outlive
// the model here, and the clearing has to work without it.
void GeneratorViewModelTest::modelDestroyedBeforeItsTasks() {
    m_model->copyToClipboard();
    m_model.reset();
    QCOMPARE(m_clipboard->writeCount(), 1);
    QVERIFY(!m_clipboard->isEmpty());

    // Runs the feedback reset of the destroyed model, which must neither reach for the model nor
    // touch the clipboard.
    advance(1400ms);
    QVERIFY(!m_clipboard->isEmpty());
    advance(30s - 1400ms);
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
}

// The feedback belongs to the copy and ends by time alone. A new result or a pick from the history
// does not cut it short.
void GeneratorViewModelTest::generateKeepsCopyFeedback() {
    m_model->copyToClipboard();
    m_model->generate();
    QVERIFY(m_model->copied());
    m_model->useFromHistory(m_model->history().last());
    QVERIFY(m_model->copied());
    advance(1400ms);
    QVERIFY(!m_model->copied());
}

// A copied selection gets the same hint, marker and clearing as a whole password, but the copy
// button shows nothing for it.
void GeneratorViewModelTest::copiedSelectionIsClearedWithoutFeedback() {
    QSignalSpy copiedSpy(m_model.get(), &GeneratorViewModel::copiedChanged);
    // An empty selection must neither overwrite the clipboard nor leave a task behind.
    m_model->copySelection(QString());
    QCOMPARE(m_clipboard->writeCount(), 0);
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});

    const QString part = m_model->generated().left(4);
    m_model->copySelection(part);
    verifySecretCopy(*m_clipboard, part);
    QVERIFY(!m_model->copied());
    QCOMPARE(copiedSpy.count(), 0);
    // Only the clearing task: the button's feedback has nothing to reset.
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{1});

    advance(30s - 1ms);
    QCOMPARE(m_clipboard->text(), part);
    advance(1ms);
    QVERIFY(m_clipboard->isEmpty());
}

// The notice names the history that keeps our copies, as long as the
// clipboard knows of one, and says nothing otherwise.
void GeneratorViewModelTest::keeperNoticeFollowsTheClipboard() {
    QSignalSpy changed(m_model.get(), &GeneratorViewModel::keeperNoticeChanged);
    QCOMPARE(m_model->keeperNotice(), QString());

    m_clipboard->setKeeper({QStringLiteral("Clipman"), CopyKeeper::Off::inItsSettings});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_model->keeperNotice(),
             QStringLiteral("Clipman speichert alles, was du kopierst, auch diese Kopie. "
                            "Abschalten lässt sich das in Clipman."));
    // The same keeper reported again leaves the notice as it was, so the count stays at one.
    m_clipboard->setKeeper({QStringLiteral("Clipman"), CopyKeeper::Off::inItsSettings});
    QCOMPARE(changed.count(), 1);

    // The same name started by the session is another notice.
    m_clipboard->setKeeper({QStringLiteral("Clipman"), CopyKeeper::Off::whereTheSessionStartsIt});
    QCOMPARE(changed.count(), 2);
    QCOMPARE(m_model->keeperNotice(),
             QStringLiteral("Clipman speichert alles, was du kopierst, auch diese Kopie. "
                            "Abschalten lässt sich das dort, wo deine Sitzung Clipman startet."));

    // An empty keeper takes the notice back.
    m_clipboard->setKeeper({});
    QCOMPARE(changed.count(), 3);
    QCOMPARE(m_model->keeperNotice(), QString());

    // Known before the model gets its services: the notice is there from the
    // start.
    m_clipboard->setKeeper({QStringLiteral("cliphist"), CopyKeeper::Off::whereTheSessionStartsIt});
    GeneratorViewModel later;
    QSignalSpy laterChanged(&later, &GeneratorViewModel::keeperNoticeChanged);
    // The new model is empty until this call and then has to ask for the keeper itself, as the
    // clipboard announces no change at this point.
    later.setServices(m_services.get());
    QCOMPARE(laterChanged.count(), 1);
    QVERIFY(later.keeperNotice().startsWith(QStringLiteral("cliphist speichert")));
}

} // namespace lunotar

// Runs the tests with a core application, without a display. The moc file has to be included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(lunotar::GeneratorViewModelTest)
#include "GeneratorViewModelTest.moc"

/*
 * Tests the generator model from the QML side: expressions run against a small QML fixture, and
 * their effects are checked in C++ on the model, the fixture's bound properties, the clipboard and
 * the scheduler. Before a test or data row, init() builds new fakes, services, engine and fixture
 * in that order; cleanup() takes them down in reverse. Most tests pass JavaScript through
 * evaluate(), which runs it in the scope of the fixture root, so `model` there is the same object
 * as m_model. Randomness comes from a scripted source and time from a manual scheduler, so results
 * don't depend on chance or the clock.
 */
#include "FakeClipboard.h"
#include "ManualScheduler.h"
#include "ScriptedSource.h"
#include "viewmodel/GeneratorViewModel.h"

#include <QMetaEnum>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace lunotar {

namespace {

// The model is created by QML, as the main window's content does, with the
// services its creator hands down.
constexpr QByteArrayView fixtureQml = R"(
import QtQml
import Lunotar.ViewModel

QtObject {
    id: root

    required property AppServices services
    property GeneratorViewModel model: GeneratorViewModel {
        services: root.services
    }
    property int strength: model.strength.value
    property string strengthTitle: model.strength.title
    property bool hasError: model.hasError
    property string errorMessage: model.errorMessage
}
)";

} // namespace

// Qt Test calls the private slots below as test functions, apart from init() and cleanup(), which
// it runs around each of them, and around each row where a test has data.
class ViewModelQmlTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs a test with its rows by the _data suffix, so the two have to be renamed
    // together.
    void settingsFieldWrites_data();
    void settingsFieldWrites();
    void errorMessageFromQml();
    void strengthBindingFollowsEntropy();
    void actionsAndLists();
    void graphemes_data();
    void graphemes();
    void eachModelUsesItsOwnServices();
    void noModelWithoutServices();

private:
    QVariant evaluate(const QString& code);
    static std::unique_ptr<QObject> createFixture(QQmlEngine& engine, AppServices& services);

    // Kept as a member because tests go on steering it, with pushFailure() or calls(), after the
    // services have received its source().
    testing::ScriptedSource m_random = testing::ScriptedSource::countingUp();
    // From here to m_root each member is used by later ones, so the order matters: implicit
    // destruction runs backwards and takes the QML objects before the services they point to.
    std::unique_ptr<FakeClipboard> m_clipboard;
    std::unique_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_root;
    // Not owned: the object belongs to the QML tree under m_root and is valid only as long as that
    // exists.
    GeneratorViewModel* m_model = nullptr;
};

void ViewModelQmlTest::init() {
    // Starts the script afresh, so a failure or a draw count from an earlier test can't leak into
    // this one. It has to happen before the services below take their source.
    m_random = testing::ScriptedSource::countingUp();
    m_clipboard = std::make_unique<FakeClipboard>();
    m_scheduler = std::make_unique<ManualScheduler>();
    m_services = std::make_unique<AppServices>(m_random.source(), *m_clipboard, *m_scheduler);

    m_engine = std::make_unique<QQmlEngine>();
    m_root = createFixture(*m_engine, *m_services);
    QVERIFY(m_root);
    // Reads the model through the fixture's property, as QML created it; a null pointer here would
    // mean the property holds another type.
    m_model = m_root->property("model").value<GeneratorViewModel*>();
    QVERIFY(m_model);
}

// Builds the fixture in the given engine and hands over its root, or null after logging the QML
// errors. The caller must keep the services alive longer than the root, since QML gets only a
// pointer to them.
std::unique_ptr<QObject> ViewModelQmlTest::createFixture(QQmlEngine& engine,
                                                         AppServices& services) {
    QQmlComponent component(&engine);
    // The text comes from the string; the URL only gives the document a name for error messages
    // and a base for relative paths.
    component.setData(fixtureQml.toByteArray(), QUrl(QStringLiteral("qrc:/ViewModelQmlTest.qml")));
    // A required property has to be set while the object is being created; setting it afterwards
    // would be too late and creation would fail.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{QStringLiteral("services"), QVariant::fromValue(&services)}}));
    if (!root)
        qWarning("%s", qPrintable(component.errorString()));
    return root;
}

void ViewModelQmlTest::cleanup() {
    // Cleared first so that no dangling pointer is left once the root is gone. The root then goes
    // before its engine, and both before the services the model uses.
    m_model = nullptr;
    m_root.reset();
    m_engine.reset();
    m_services.reset();
    m_scheduler.reset();
    m_clipboard.reset();
}

// Runs code as if it stood in the fixture document, so `model`, `Lunotar` and `Graphemes` resolve
// through its root and imports. A JavaScript error doesn't fail the test by itself: it is logged
// together with the code.
QVariant ViewModelQmlTest::evaluate(const QString& code) {
    QQmlExpression expression(m_engine->contextForObject(m_root.get()), m_root.get(), code);
    QVariant result = expression.evaluate();
    if (expression.hasError())
        qWarning("%s: %s", qPrintable(code), qPrintable(expression.error().toString()));
    return result;
}

void ViewModelQmlTest::settingsFieldWrites_data() {
    QTest::addColumn<QString>("statement");
    // How often settingsChanged has to be emitted: 1 for a write that changes the value, 0 for one
    // that doesn't.
    QTest::addColumn<int>("notifications");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("expected");

    QTest::addRow("length 11") << "model.settings.length = 11" << 1 << QByteArray("length")
                               << QVariant(11);
    // Relies on a new model starting with length 10; with another default this write would be a
    // change and notify once.
    QTest::addRow("length unchanged")
        << "model.settings.length = 10" << 0 << QByteArray("length") << QVariant(10);
    QTest::addRow("separator ab") << "model.settings.separator = \"ab\"" << 1
                                  << QByteArray("separator") << QVariant("ab");
    QTest::addRow("separator with umlaut")
        << "model.settings.separator = \"ä\"" << 1 << QByteArray("separator") << QVariant("ä");
    const QVariant passphrase = QVariant::fromValue(qmlenums::GeneratorMode::Passphrase);
    QTest::addRow("mode Passphrase") << "model.settings.mode = Lunotar.GeneratorMode.Passphrase"
                                     << 1 << QByteArray("mode") << passphrase;
    QTest::addRow("mode unchanged")
        << "model.settings.mode = Lunotar.GeneratorMode.Password" << 0 << QByteArray("mode")
        << QVariant::fromValue(qmlenums::GeneratorMode::Password);
    // 5 matches no mode, so the write has to leave Password in place and stay silent.
    QTest::addRow("mode outside the enum")
        << "model.settings.mode = 5" << 0 << QByteArray("mode")
        << QVariant::fromValue(qmlenums::GeneratorMode::Password);
    QTest::addRow("toggle off") << "model.settings.symbols = false" << 1 << QByteArray("symbols")
                                << QVariant(false);
    QTest::addRow("toggle unchanged")
        << "model.settings.symbols = true" << 0 << QByteArray("symbols") << QVariant(true);
    QTest::addRow("wordCount 8") << "model.settings.wordCount = 8" << 1 << QByteArray("wordCount")
                                 << QVariant(8);
    // Math.trunc(11.7) gives 11, so a whole number reaches the integer field.
    QTest::addRow("slider value truncated by the panel")
        << "model.settings.length = Math.trunc(11.7)" << 1 << QByteArray("length") << QVariant(11);
}

void ViewModelQmlTest::settingsFieldWrites() {
    QFETCH(QString, statement);
    QFETCH(int, notifications);
    QFETCH(QByteArray, field);
    QFETCH(QVariant, expected);

    // Remembered before the write so the last check can show that changing a setting alone doesn't
    // produce a new result.
    const QString generated = m_model->generated();
    QSignalSpy settingsSpy(m_model, &GeneratorViewModel::settingsChanged);
    evaluate(statement);

    QCOMPARE(settingsSpy.count(), notifications);
    // Looks the field up by name through the meta-object, so one test body serves every row,
    // whatever the field's type.
    const QMetaObject& meta = SettingsValue::staticMetaObject;
    const SettingsValue settings = m_model->settings();
    QCOMPARE(meta.property(meta.indexOfProperty(field.constData())).readOnGadget(&settings),
             expected);
    // QML sees its own write when it reads the field back.
    const QVariant readBack =
        evaluate(QStringLiteral("model.settings.") + QString::fromLatin1(field));
    // QML reads an enum as its number.
    if (expected.metaType().flags().testFlag(QMetaType::IsEnumeration))
        QCOMPARE(readBack.toInt(), expected.toInt());
    else
        QCOMPARE(readBack, expected);
    QCOMPARE(m_model->generated(), generated);
}

void ViewModelQmlTest::errorMessageFromQml() {
    QCOMPARE(m_root->property("hasError"), QVariant(false));
    QCOMPARE(m_root->property("errorMessage"), QVariant(QString()));

    // Queues a failing draw with status 4, which the following generate() runs into. The checks
    // read the fixture's bound properties, so they also need the change signals to reach QML.
    m_random.pushFailure(4);
    evaluate(QStringLiteral("model.generate()"));
    QCOMPARE(m_root->property("hasError"), QVariant(true));
    QCOMPARE(m_root->property("errorMessage"), QVariant(m_model->errorMessage()));
    QVERIFY(!m_model->errorMessage().isEmpty());

    // The message is the model's: a write from QML is refused and changes nothing.
    QSignalSpy errorSpy(m_model, &GeneratorViewModel::errorMessageChanged);
    // Swallows the warning evaluate() logs for the refused write, which contains the code and so
    // matches the pattern. Qt Test also fails the test if no such message arrives, so the refusal
    // itself is checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("errorMessage"));
    evaluate(QStringLiteral("model.errorMessage = \"\""));
    QCOMPARE(errorSpy.count(), 0);
    QVERIFY(m_model->hasError());

    evaluate(QStringLiteral("model.dismissError()"));
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(m_root->property("hasError"), QVariant(false));
    QCOMPARE(m_root->property("errorMessage"), QVariant(QString()));
}

// Which step a text gets is the engine's table; here QML has to see the
// model's rating, as an enum it can compare and with its texts, and see it move.
void ViewModelQmlTest::strengthBindingFollowsEntropy() {
    // Compares what QML shows with the model's current rating; it is called at the start and after
    // each change.
    const auto verifyShown = [this] {
        const StrengthValue strength = m_model->strength();
        QCOMPARE(static_cast<qmlenums::PasswordStrength>(m_root->property("strength").toInt()),
                 strength.value());
        QCOMPARE(m_root->property("strengthTitle"), QVariant(strength.title()));
        QCOMPARE(evaluate(QStringLiteral("model.strength.systemImage")),
                 QVariant(strength.systemImage()));
        // By its name, as the views decide on it.
        const char* name = QMetaEnum::fromType<qmlenums::PasswordStrength>().valueToKey(
            static_cast<int>(strength.value()));
        QCOMPARE(evaluate(QStringLiteral("model.strength.value === Lunotar.PasswordStrength.") +
                          QLatin1String(name)),
                 QVariant(true));
    };
    verifyShown();
    const qmlenums::PasswordStrength start = m_model->strength().value();

    for (const QString& change :
         {QStringLiteral("model.settings.length = 11; model.generate()"),
          QStringLiteral(
              "model.settings.mode = Lunotar.GeneratorMode.Passphrase; model.generate()")}) {
        evaluate(change);
        verifyShown();
    }
    // Without this, a rating that never moved would pass every comparison above.
    QVERIFY(m_model->strength().value() != start);
}

void ViewModelQmlTest::actionsAndLists() {
    // Creating the model already generated one result, so the history starts with one entry, the
    // current text.
    QCOMPARE(evaluate(QStringLiteral("model.history.length")), QVariant(1));
    QCOMPARE(evaluate(QStringLiteral("model.history[0] === model.generated")), QVariant(true));
    QCOMPARE(evaluate(QStringLiteral("model.modeTitle(Lunotar.GeneratorMode.Password) + \"|\" + "
                                     "model.modeTitle(Lunotar.GeneratorMode.Passphrase)")),
             QVariant("Passwort|Passphrase"));

    evaluate(QStringLiteral("model.generate()"));
    QCOMPARE(evaluate(QStringLiteral("model.history.length")), QVariant(2));
    // Entry 1 is the older result, as new ones go in front. The check reads index 1 after the
    // call, so picking an entry must not reorder the list.
    evaluate(QStringLiteral("model.useFromHistory(model.history[1])"));
    QCOMPARE(m_model->generated(), m_model->history().at(1));

    evaluate(QStringLiteral("model.copyToClipboard()"));
    QCOMPARE(m_clipboard->text(), m_model->generated());
    // The MIME type by which password managers ask KDE's clipboard history not to keep an entry.
    QCOMPARE(m_clipboard->lastData(QStringLiteral("x-kde-passwordManagerHint")),
             QByteArrayLiteral("secret"));
    QCOMPARE(evaluate(QStringLiteral("model.copied")), QVariant(true));
}

void ViewModelQmlTest::graphemes_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");

    // Thumb and skin tone are two code points and four UTF-16 units, yet one visible character.
    QTest::addRow("skin-toned emoji is one") << "Graphemes.count(\"👍🏽\")" << QVariant(1);
    // The doubled backslash leaves the escape to JavaScript, which builds "e" plus a separate
    // combining accent: two code points, one cluster.
    QTest::addRow("combining accent is one") << "Graphemes.count(\"e\\u0301\")" << QVariant(1);
    QTest::addRow("ASCII") << "Graphemes.count(\"ab-c\")" << QVariant(4);
    QTest::addRow("empty") << "Graphemes.count(\"\")" << QVariant(0);
    // Two clusters are "a" and the whole emoji, five UTF-16 units; cutting by units would split
    // the emoji.
    QTest::addRow("first keeps clusters whole")
        << "Graphemes.first(\"a👍🏽bc\", 2)" << QVariant("a👍🏽");
    QTest::addRow("first of a shorter text") << "Graphemes.first(\"äb\", 5)" << QVariant("äb");
    QTest::addRow("first none") << "Graphemes.first(\"abc\", 0)" << QVariant("");
}

void ViewModelQmlTest::graphemes() {
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);

    const QVariant result = evaluate(expression);
    // Compared as text, so it doesn't matter whether JavaScript returns a count as an integer or a
    // double.
    QCOMPARE(result.toString(), expected.toString());
}

void ViewModelQmlTest::eachModelUsesItsOwnServices() {
    // A second model in the same engine, with services of its own.
    FakeClipboard otherClipboard;
    ManualScheduler otherScheduler;
    testing::ScriptedSource otherRandom = testing::ScriptedSource::countingUp();
    AppServices otherServices(otherRandom.source(), otherClipboard, otherScheduler);
    // Declared after the services and fakes, so it is destroyed before them when the test ends.
    const std::unique_ptr<QObject> otherRoot = createFixture(*m_engine, otherServices);
    QVERIFY(otherRoot);
    auto* otherModel = otherRoot->property("model").value<GeneratorViewModel*>();
    QVERIFY(otherModel);
    QCOMPARE(otherModel->services(), &otherServices);
    QCOMPARE(m_model->services(), m_services.get());

    // Each model drew its first result from its own source ...
    const std::int64_t fixtureCalls = m_random.calls();
    QVERIFY(otherRandom.calls() > 0);
    otherModel->generate();
    QCOMPARE(m_random.calls(), fixtureCalls);

    // ... and copies to its own clipboard and clock.
    otherModel->copyToClipboard();
    QCOMPARE(otherClipboard.text(), otherModel->generated());
    // One copy leaves two tasks waiting on the scheduler of the model that copied, and none on the
    // other.
    QCOMPARE(otherScheduler.pendingCount(), std::size_t{2});
    QVERIFY(m_clipboard->isEmpty());
    QCOMPARE(m_scheduler->pendingCount(), std::size_t{0});
    m_model->copyToClipboard();
    QCOMPARE(m_clipboard->text(), m_model->generated());
    QCOMPARE(otherClipboard.text(), otherModel->generated());
}

void ViewModelQmlTest::noModelWithoutServices() {
    // QML refuses to make a model nobody gave services to, and says why,
    // instead of a model that can neither generate nor copy.
    for (const QByteArray& qml : {QByteArray("import Lunotar.ViewModel\nGeneratorViewModel {}\n"),
                                  fixtureQml.toByteArray()}) {
        QQmlComponent component(m_engine.get());
        // The first document leaves out the model's own services; the second is the fixture, whose
        // root requires them and gets none because create() passes no initial properties.
        component.setData(qml, QUrl(QStringLiteral("qrc:/NoServices.qml")));
        const std::unique_ptr<QObject> created(component.create());
        QCOMPARE(created.get(), nullptr);
        QVERIFY2(component.errorString().contains(QLatin1String("services")),
                 qPrintable(component.errorString()));
    }
}

} // namespace lunotar

// Supplies main(). The generated include below is needed because a Q_OBJECT class is defined in
// this source file, and it must follow the class definition.
QTEST_MAIN(lunotar::ViewModelQmlTest)
#include "ViewModelQmlTest.moc"

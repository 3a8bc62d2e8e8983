#include "viewmodel/GeneratorViewModel.h"

#include "clipboard/ClipboardService.h"
#include "engine/Text.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QQmlInfo>
#include <chrono>
#include <string>
#include <utility>

namespace lunotar {

namespace {

// The list keeps the latest results of this run for the result panel, which shows four.
constexpr qsizetype historyLimit = 6;

// The length the program starts with; the settings' own default stays 20.
constexpr std::int64_t startLength = 10;

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

GeneratorViewModel::GeneratorViewModel(QObject* parent)
    : QObject(parent) {
    // Before any view reads the settings, which may be before the services come.
    m_settings.length = startLength;
}

void GeneratorViewModel::setServices(AppServices* services) {
    if (services == m_services || services == nullptr)
        return;
    // Pending tasks and the change count belong to the clipboard and clock of
    // the first services: swapping them would leave a copy uncleared.
    if (m_services != nullptr) {
        qmlWarning(this) << "GeneratorViewModel keeps the services it was given first";
        return;
    }
    m_services = services;
    m_generator.emplace(services->random());
    connect(&services->clipboard(), &ClipboardService::keeperChanged, this,
            &GeneratorViewModel::keeperNoticeChanged);
    emit servicesChanged();
    if (!keeperNotice().isEmpty())
        emit keeperNoticeChanged();
    generate();
}

void GeneratorViewModel::setSettings(const SettingsValue& settings) {
    GeneratorSettings next = settings.value();
    // Whoever writes the separator, it keeps only what can be seen, at most
    // three characters: what the screen shows is then what a copy holds.
    next.separator = cleanSeparator(next.separator);
    // QML writes the whole value back after every field assignment, also when
    // the field kept its value; only a real change may reach the panel, which
    // answers every settingsChanged with a new result.
    if (next == m_settings)
        return;
    m_settings = std::move(next);
    emit settingsChanged();
}

QString GeneratorViewModel::entropyText() const {
    return fromView(lunotar::entropyText(m_entropy));
}

StrengthValue GeneratorViewModel::strength() const {
    return StrengthValue{SecureGenerator::strength(m_entropy)};
}

int GeneratorViewModel::clearingSeconds() const {
    if (m_services == nullptr)
        return 0;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(m_services->timings().clearing);
    return static_cast<int>(seconds.count());
}

QString GeneratorViewModel::keeperNotice() const {
    if (m_services == nullptr)
        return {};
    const CopyKeeper& keeper = m_services->clipboard().keeper();
    if (!keeper.isKnown())
        return {};
    QString kept =
        keeper.name + QStringLiteral(" speichert alles, was du kopierst, auch diese Kopie. ");
    switch (keeper.off) {
    case CopyKeeper::Off::inItsSettings:
        return kept + QStringLiteral("Abschalten lässt sich das in ") + keeper.name +
               QLatin1Char('.');
    case CopyKeeper::Off::whereTheSessionStartsIt:
        return kept + QStringLiteral("Abschalten lässt sich das dort, wo deine Sitzung ") +
               keeper.name + QStringLiteral(" startet.");
    }
    return kept;
}

QString GeneratorViewModel::modeTitle(qmlenums::GeneratorMode mode) {
    for (const GeneratorMode known : allGeneratorModes) {
        if (mode == qmlenums::toQml(known))
            return fromView(rawValue(known));
    }
    return {};
}

void GeneratorViewModel::generate() {
    if (!m_generator)
        return;
    std::string result;
    try {
        result = m_generator->generate(m_settings);
    } catch (const GeneratorError& error) {
        // The previous result stays on screen under the message.
        setError(QString::fromStdString(error.errorDescription()));
        return;
    }
    const QString text = QString::fromStdString(result);
    setGenerated(text);
    setEntropy(SecureGenerator::estimatedEntropy(result, m_settings));
    setError(std::nullopt);
    addToHistory(text);
}

void GeneratorViewModel::useFromHistory(const QString& text) {
    if (!m_generator)
        return;
    // Estimated with the settings of now: the history keeps texts only.
    setGenerated(text);
    setEntropy(SecureGenerator::estimatedEntropy(text.toStdString(), m_settings));
}

void GeneratorViewModel::copyToClipboard() {
    if (m_generated.isEmpty())
        return;
    putOnClipboard(m_generated);
    setCopied(true);
    // The reset task holds the model weakly and simply has nothing to reset
    // once it is gone.
    m_services->scheduler().schedule(m_services->timings().feedback,
                                     [model = QPointer<GeneratorViewModel>(this)] {
                                         if (model)
                                             model->setCopied(false);
                                     });
}

void GeneratorViewModel::copySelection(const QString& text) {
    if (text.isEmpty() || m_services == nullptr)
        return;
    putOnClipboard(text);
}

void GeneratorViewModel::dismissError() {
    setError(std::nullopt);
}

void GeneratorViewModel::putOnClipboard(const QString& text) {
    ClipboardService& clipboard = m_services->clipboard();
    // Each copy moves the clipboard's revision by itself, the same text
    // again included, so an earlier copy's clearing task can never empty
    // this one.
    const CopyToken token = clipboard.copy(text);

    // The clearing task must still run after the model is gone, so it holds
    // only the clipboard and the token of this very copy; the model, held
    // weakly, only hears of it. A clear that a compositor carries out later
    // (the focus rule) is not announced: only one seen to have happened.
    m_services->scheduler().schedule(
        m_services->timings().clearing,
        [&clipboard, token, model = QPointer<GeneratorViewModel>(this)] {
            const bool ours = clipboard.holds(token);
            clipboard.clear(token);
            if (ours && !clipboard.holds(token) && model)
                emit model->clipboardCleared();
        });
}

void GeneratorViewModel::setGenerated(const QString& text) {
    if (text == m_generated)
        return;
    m_generated = text;
    emit generatedChanged();
}

void GeneratorViewModel::setEntropy(double bits) {
    if (bits == m_entropy)
        return;
    m_entropy = bits;
    emit entropyChanged();
}

void GeneratorViewModel::setError(std::optional<QString> message) {
    if (message == m_errorMessage)
        return;
    m_errorMessage = std::move(message);
    emit errorMessageChanged();
}

void GeneratorViewModel::setCopied(bool copied) {
    if (copied == m_copied)
        return;
    m_copied = copied;
    emit copiedChanged();
}

void GeneratorViewModel::addToHistory(const QString& text) {
    // Only the newest entry is compared: A, B, A is a valid history.
    if (!m_history.isEmpty() && m_history.first() == text)
        return;
    m_history.prepend(text);
    if (m_history.size() > historyLimit)
        m_history.resize(historyLimit);
    emit historyChanged();
}

} // namespace lunotar

#pragma once

#include "engine/SecureGenerator.h"
#include "viewmodel/AppServices.h"
#include "viewmodel/SettingsValue.h"
#include "viewmodel/StrengthValue.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <optional>

namespace lunotar {

// The one object between the engine and the views, confined to the main thread.
// Strings are UTF-16 here and UTF-8 in the engine; this layer converts between
// the two (this model, and the values and helpers it hands to QML:
// SettingsValue, StrengthValue, Graphemes), the views and the engine never do.
class GeneratorViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // Set once, by whoever creates the model; the first result is made then.
    // QML cannot create a model without them.
    Q_PROPERTY(lunotar::AppServices* services READ services WRITE setServices NOTIFY servicesChanged
                   REQUIRED)

    // Written field by field from QML (model.settings.length = 11); a write that
    // leaves the value equal notifies nothing, one that changes it notifies once.
    Q_PROPERTY(
        lunotar::SettingsValue settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QString generated READ generated NOTIFY generatedChanged)
    Q_PROPERTY(double entropy READ entropy NOTIFY entropyChanged)
    // The estimate as the window and the command line word it: "ca. 71 Bit".
    Q_PROPERTY(QString entropyText READ entropyText NOTIFY entropyChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    // The message of the last failed generation; hasError says whether there
    // is one. Only the model sets it; the view ends it with dismissError().
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
    Q_PROPERTY(lunotar::StrengthValue strength READ strength NOTIFY entropyChanged)
    // How long a copy stays on the clipboard, for the notice that promises it.
    Q_PROPERTY(int clearingSeconds READ clearingSeconds NOTIFY servicesChanged)
    // Where a clipboard history keeps our copies and nothing keeps it from
    // them, the sentence that says so beside that notice (and after the copy
    // confirmation, to a screen reader); empty otherwise.
    Q_PROPERTY(QString keeperNotice READ keeperNotice NOTIFY keeperNoticeChanged)

public:
    // Does nothing until it has its services.
    explicit GeneratorViewModel(QObject* parent = nullptr);

    AppServices* services() const { return m_services; }
    void setServices(AppServices* services);

    SettingsValue settings() const { return SettingsValue{m_settings}; }
    void setSettings(const SettingsValue& settings);
    const GeneratorSettings& engineSettings() const { return m_settings; }

    QString generated() const { return m_generated; }
    double entropy() const { return m_entropy; }
    QString entropyText() const;
    QStringList history() const { return m_history; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    bool copied() const { return m_copied; }
    StrengthValue strength() const;
    int clearingSeconds() const;
    QString keeperNotice() const;

    // The German name of a mode, as the picker shows it.
    Q_INVOKABLE static QString modeTitle(lunotar::qmlenums::GeneratorMode mode);

    Q_INVOKABLE void generate();
    Q_INVOKABLE void useFromHistory(const QString& text);
    Q_INVOKABLE void copyToClipboard();
    // A part of the result the user selected with the mouse: it gets the same
    // password hint and the same timed clearing as a full copy, without the
    // copy button's feedback.
    Q_INVOKABLE void copySelection(const QString& text);
    // The user has read the message.
    Q_INVOKABLE void dismissError();

signals:
    void servicesChanged();
    void settingsChanged();
    void generatedChanged();
    void entropyChanged();
    void historyChanged();
    void errorMessageChanged();
    void copiedChanged();
    void keeperNoticeChanged();
    // A copy's clearing task has just emptied the clipboard (not when another
    // program had copied since, nor when the clearing waits for the focus).
    void clipboardCleared();

private:
    void setGenerated(const QString& text);
    void setEntropy(double bits);
    void setError(std::optional<QString> message);
    void setCopied(bool copied);
    void putOnClipboard(const QString& text);
    void addToHistory(const QString& text);

    AppServices* m_services = nullptr;
    std::optional<SecureGenerator> m_generator;
    GeneratorSettings m_settings;
    QString m_generated;
    double m_entropy = 0;
    QStringList m_history;
    std::optional<QString> m_errorMessage;
    bool m_copied = false;
};

} // namespace lunotar

#pragma once

#include "engine/GeneratorSettings.h"
#include "viewmodel/QmlEnums.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <utility>

namespace lunotar {

// GeneratorSettings as a QML value type. QML writes one field through a copy
// (model.settings.length = 11 reads the value, changes the field and writes
// the whole value back), which is exactly the per-field write the panel needs.
class SettingsValue {
    Q_GADGET
    QML_VALUE_TYPE(generatorSettings)

    Q_PROPERTY(lunotar::qmlenums::GeneratorMode mode READ mode WRITE setMode)
    // The two counts reach QML as int: Qt 6.4's QML tooling knows no 64-bit
    // integer type (qmllint cannot resolve qlonglong), and the panel offers
    // only 8-64 characters and 3-8 words. C++ keeps the 64-bit accessors.
    Q_PROPERTY(int length READ length WRITE setLength)
    Q_PROPERTY(bool lowercase READ lowercase WRITE setLowercase)
    Q_PROPERTY(bool uppercase READ uppercase WRITE setUppercase)
    Q_PROPERTY(bool numbers READ numbers WRITE setNumbers)
    Q_PROPERTY(bool symbols READ symbols WRITE setSymbols)
    Q_PROPERTY(bool avoidAmbiguous READ avoidAmbiguous WRITE setAvoidAmbiguous)
    Q_PROPERTY(bool requireEveryGroup READ requireEveryGroup WRITE setRequireEveryGroup)
    Q_PROPERTY(int wordCount READ wordCount WRITE setWordCount)
    Q_PROPERTY(QString separator READ separator WRITE setSeparator)
    Q_PROPERTY(bool capitalizeWords READ capitalizeWords WRITE setCapitalizeWords)
    Q_PROPERTY(bool appendNumber READ appendNumber WRITE setAppendNumber)

public:
    SettingsValue() = default;
    explicit SettingsValue(GeneratorSettings settings)
        : m_settings(std::move(settings)) {}

    const GeneratorSettings& value() const { return m_settings; }

    qmlenums::GeneratorMode mode() const { return qmlenums::toQml(m_settings.mode); }
    void setMode(qmlenums::GeneratorMode mode); // values outside the enum are ignored
    qint64 length() const { return m_settings.length; }
    void setLength(qint64 v) { m_settings.length = v; }
    bool lowercase() const { return m_settings.lowercase; }
    void setLowercase(bool v) { m_settings.lowercase = v; }
    bool uppercase() const { return m_settings.uppercase; }
    void setUppercase(bool v) { m_settings.uppercase = v; }
    bool numbers() const { return m_settings.numbers; }
    void setNumbers(bool v) { m_settings.numbers = v; }
    bool symbols() const { return m_settings.symbols; }
    void setSymbols(bool v) { m_settings.symbols = v; }
    bool avoidAmbiguous() const { return m_settings.avoidAmbiguous; }
    void setAvoidAmbiguous(bool v) { m_settings.avoidAmbiguous = v; }
    bool requireEveryGroup() const { return m_settings.requireEveryGroup; }
    void setRequireEveryGroup(bool v) { m_settings.requireEveryGroup = v; }
    qint64 wordCount() const { return m_settings.wordCount; }
    void setWordCount(qint64 v) { m_settings.wordCount = v; }
    QString separator() const;
    void setSeparator(const QString& v);
    bool capitalizeWords() const { return m_settings.capitalizeWords; }
    void setCapitalizeWords(bool v) { m_settings.capitalizeWords = v; }
    bool appendNumber() const { return m_settings.appendNumber; }
    void setAppendNumber(bool v) { m_settings.appendNumber = v; }

    friend bool operator==(const SettingsValue&, const SettingsValue&) = default;

private:
    GeneratorSettings m_settings;
};

} // namespace lunotar

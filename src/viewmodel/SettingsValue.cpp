#include "viewmodel/SettingsValue.h"

namespace lunotar {

QString SettingsValue::mode() const {
    const std::string_view text = rawValue(m_settings.mode);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void SettingsValue::setMode(const QString& rawValue) {
    // A picker only ever offers the two display texts; anything else would be a
    // programming error in QML, and keeping the old mode is the harmless answer.
    if (const auto mode = generatorModeFromRawValue(rawValue.toStdString()))
        m_settings.mode = *mode;
}

QString SettingsValue::separator() const {
    return QString::fromStdString(m_settings.separator);
}

void SettingsValue::setSeparator(const QString& v) {
    m_settings.separator = v.toStdString();
}

} // namespace lunotar

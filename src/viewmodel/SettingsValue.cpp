#include "viewmodel/SettingsValue.h"

namespace lunotar {

void SettingsValue::setMode(qmlenums::GeneratorMode mode) {
    // QML can write any number to an enum property; keeping the old mode is
    // the harmless answer to one that names no mode.
    for (const GeneratorMode known : allGeneratorModes) {
        if (mode == qmlenums::toQml(known))
            m_settings.mode = known;
    }
}

QString SettingsValue::separator() const {
    return QString::fromStdString(m_settings.separator);
}

void SettingsValue::setSeparator(const QString& v) {
    m_settings.separator = v.toStdString();
}

} // namespace lunotar

#pragma once

#include "engine/GeneratorSettings.h"
#include "viewmodel/QmlEnums.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace lunotar {

// A PasswordStrength for QML: `value` is the case to decide on
// (Lunotar.PasswordStrength.Good), `title` the German text to show and
// `systemImage` the engine's icon name.
class StrengthValue {
    Q_GADGET
    QML_VALUE_TYPE(passwordStrength)

    Q_PROPERTY(lunotar::qmlenums::PasswordStrength value READ value CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString systemImage READ systemImage CONSTANT)

public:
    StrengthValue() = default;
    explicit StrengthValue(PasswordStrength strength)
        : m_strength(strength) {}

    qmlenums::PasswordStrength value() const { return qmlenums::toQml(m_strength); }
    PasswordStrength engineValue() const { return m_strength; }
    QString title() const;
    QString systemImage() const;

    friend bool operator==(const StrengthValue&, const StrengthValue&) = default;

private:
    PasswordStrength m_strength = PasswordStrength::weak;
};

} // namespace lunotar

#pragma once

#include "engine/GeneratorSettings.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace lunotar {

// A PasswordStrength for QML: `name` is the case ("weak", "fair", "good",
// "strong"), `title` the German text, `systemImage` the icon name.
class StrengthValue {
    Q_GADGET
    QML_VALUE_TYPE(passwordStrength)

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString systemImage READ systemImage CONSTANT)

public:
    StrengthValue() = default;
    explicit StrengthValue(PasswordStrength strength)
        : m_strength(strength) {}

    PasswordStrength value() const { return m_strength; }
    QString name() const;
    QString title() const;
    QString systemImage() const;

    friend bool operator==(const StrengthValue&, const StrengthValue&) = default;

private:
    PasswordStrength m_strength = PasswordStrength::weak;
};

} // namespace lunotar

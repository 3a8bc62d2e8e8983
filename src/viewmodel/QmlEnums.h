#pragma once

#include "engine/GeneratorSettings.h"

#include <QObject>
#include <QQmlEngine>

// The engine's enumerations as QML sees them: Lunotar.GeneratorMode.Password,
// Lunotar.PasswordStrength.Good. QML needs enum keys that start with a capital
// letter, and the engine stays free of Qt, so these mirror the engine's cases
// one to one; the conversions below are the only way between the two.
namespace lunotar::qmlenums {
Q_NAMESPACE
QML_NAMED_ELEMENT(Lunotar)

enum class GeneratorMode {
    Password = static_cast<int>(lunotar::GeneratorMode::password),
    Passphrase = static_cast<int>(lunotar::GeneratorMode::passphrase),
};
Q_ENUM_NS(GeneratorMode)

enum class PasswordStrength {
    Weak = static_cast<int>(lunotar::PasswordStrength::weak),
    Fair = static_cast<int>(lunotar::PasswordStrength::fair),
    Good = static_cast<int>(lunotar::PasswordStrength::good),
    Strong = static_cast<int>(lunotar::PasswordStrength::strong),
};
Q_ENUM_NS(PasswordStrength)

constexpr GeneratorMode toQml(lunotar::GeneratorMode mode) {
    return static_cast<GeneratorMode>(mode);
}

constexpr lunotar::GeneratorMode fromQml(GeneratorMode mode) {
    return static_cast<lunotar::GeneratorMode>(mode);
}

constexpr PasswordStrength toQml(lunotar::PasswordStrength strength) {
    return static_cast<PasswordStrength>(strength);
}

} // namespace lunotar::qmlenums

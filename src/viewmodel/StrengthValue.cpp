#include "viewmodel/StrengthValue.h"

#include <array>

namespace lunotar {

namespace {

// QML compares against the case names, so they are fixed here, in declaration order.
constexpr std::array<std::string_view, 4> strengthNames{"weak", "fair", "good", "strong"};

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString StrengthValue::name() const {
    return fromView(strengthNames[static_cast<std::size_t>(m_strength)]);
}

QString StrengthValue::title() const {
    return fromView(lunotar::title(m_strength));
}

QString StrengthValue::systemImage() const {
    return fromView(lunotar::systemImage(m_strength));
}

} // namespace lunotar

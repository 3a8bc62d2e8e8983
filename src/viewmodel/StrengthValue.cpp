/*
 * Hands the engine's texts for a strength to QML as QStrings.
 */
#include "viewmodel/StrengthValue.h"

#include <string_view>

namespace lunotar {

namespace {

QString fromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QString StrengthValue::title() const {
    // The qualified name reaches the engine's function; plain title would find this member.
    return fromView(lunotar::title(m_strength));
}

QString StrengthValue::systemImage() const {
    return fromView(lunotar::systemImage(m_strength));
}

} // namespace lunotar

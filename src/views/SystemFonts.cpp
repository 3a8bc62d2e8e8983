#include "SystemFonts.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace lunotar {

namespace {

// Debian's colour emoji font (fonts-noto-color-emoji).
const QString colourEmojiFamily = QStringLiteral("Noto Color Emoji");

// A character the desktop's fonts lack is looked up in the colour emoji font
// before fontconfig's fallback; the fonts keep every character they have.
// Otherwise a skin-tone emoji such as U+1F44D U+1F3FD falls apart: fontconfig
// gives the thumb to a monochrome symbol font (Noto Sans Symbols2, where
// installed) and the modifier to the emoji font, and the two are drawn side
// by side instead of as one picture.
void preferColourEmoji() {
    if (!QFontDatabase::hasFamily(colourEmojiFamily))
        return;
    for (const QString& family : {SystemFonts::general().family(), SystemFonts::fixedFamily()}) {
        if (!QFont::substitutes(family).contains(colourEmojiFamily))
            QFont::insertSubstitution(family, colourEmojiFamily);
    }
}

} // namespace

SystemFonts::SystemFonts(QObject* parent)
    : QObject(parent) {
    preferColourEmoji();
    qGuiApp->installEventFilter(this);
}

bool SystemFonts::eventFilter(QObject* watched, QEvent* event) {
    // A theme change brings both fonts anew; Qt announces only the general one.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange) {
        preferColourEmoji();
        emit generalChanged();
        emit fixedFamilyChanged();
    }
    return QObject::eventFilter(watched, event);
}

// The family a font really draws with: desktops often name an alias such as
// "Sans Serif" or "Monospace", and a substitution keyed on an alias would put
// the emoji font in front of every character.
QString SystemFonts::resolvedFamily(const QFont& font) {
    return QFontInfo(font).family();
}

QFont SystemFonts::general() {
    QFont font = QGuiApplication::font();
    font.setFamily(resolvedFamily(font));
    return font;
}

QString SystemFonts::fixedFamily() {
    return resolvedFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

} // namespace lunotar

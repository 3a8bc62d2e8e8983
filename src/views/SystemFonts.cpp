#include "SystemFonts.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <algorithm>
#include <fontconfig/fontconfig.h>
#include <memory>

namespace lunotar {

namespace {

// The generic family Qt gives fontconfig for a style hint, weakly, behind
// the font's own family; nullptr where it gives none.
const char* genericFamilyOf(const QFont& font) {
    switch (font.styleHint()) {
    case QFont::SansSerif:
        return "sans-serif";
    case QFont::Serif:
        return "serif";
    case QFont::TypeWriter:
    case QFont::Monospace:
        return "monospace";
    case QFont::Cursive:
        return "cursive";
    case QFont::Fantasy:
        return "fantasy";
    case QFont::AnyStyle:
        return font.fixedPitch() ? "monospace" : nullptr;
    default:
        return nullptr;
    }
}

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// Whether fontconfig has a face of this very family: a list of the faces
// that name it, without the scoring of a match.
bool isInstalledFamily(const QString& family) {
    const QByteArray name = family.toUtf8();
    const Pattern pattern(FcPatternCreate());
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    if (!pattern || !objects) {
        if (objects)
            FcObjectSetDestroy(objects);
        return false;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(name.constData()));
    FcFontSet* faces = FcFontList(nullptr, pattern.get(), objects);
    FcObjectSetDestroy(objects);
    const bool found = faces != nullptr && faces->nfont > 0;
    if (faces)
        FcFontSetDestroy(faces);
    return found;
}

// The family fontconfig matches for a name that is no installed family: the
// one Qt falls back to first, asked with the pattern Qt asks it with. A
// single match, where loading the font through Qt would sort every face for
// the fallback list and set up a font engine that no text uses; with the
// thousands of faces of a desktop's font set each costs milliseconds at
// start-up. Empty where fontconfig has no answer.
QString matchedFamily(const QFont& font) {
    const Pattern pattern(FcPatternCreate());
    if (!pattern)
        return {};
    const QByteArray family = font.family().toUtf8();
    FcPatternAddString(pattern.get(), FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.constData()));
    const int slant = font.style() == QFont::StyleItalic    ? FC_SLANT_ITALIC
                      : font.style() == QFont::StyleOblique ? FC_SLANT_OBLIQUE
                                                            : FC_SLANT_ROMAN;
    FcPatternAddInteger(pattern.get(), FC_SLANT, slant);
    if (const char* generic = genericFamilyOf(font)) {
        FcValue value;
        value.type = FcTypeString;
        value.u.s = reinterpret_cast<const FcChar8*>(generic);
        FcPatternAddWeak(pattern.get(), FC_FAMILY, value, FcTrue);
    }
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
    FcChar8* matched = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FAMILY, 0, &matched) != FcResultMatch)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(matched));
}

// Debian's colour emoji font (fonts-noto-color-emoji).
const QString colourEmojiFamily = QStringLiteral("Noto Color Emoji");

// A character the desktop's fonts lack is looked up in the colour emoji font
// before fontconfig's fallback; the fonts keep every character they have.
// Otherwise a skin-tone emoji such as U+1F44D U+1F3FD falls apart: fontconfig
// gives the thumb to a monochrome symbol font (Noto Sans Symbols2, where
// installed) and the modifier to the emoji font, and the two are drawn side
// by side instead of as one picture.
void preferColourEmoji(const QString& general, const QString& fixed) {
    if (!QFontDatabase::hasFamily(colourEmojiFamily))
        return;
    for (const QString& family : {general, fixed}) {
        if (!QFont::substitutes(family).contains(colourEmojiFamily))
            QFont::insertSubstitution(family, colourEmojiFamily);
    }
}

} // namespace

SystemFonts::SystemFonts(QObject* parent)
    : QObject(parent) {
    resolve();
    qGuiApp->installEventFilter(this);
}

// Every text style reads the fonts, so they are resolved once, here, and
// again only when the theme changes them.
void SystemFonts::resolve() {
    m_general = QGuiApplication::font();
    // Qt's own answer for the general font: the menu bar's titles are drawn
    // in it as it is, so Qt loads that font and its fallback list anyway.
    m_general.setFamily(QFontInfo(m_general).family());
    m_fixedFamily = resolvedFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preferColourEmoji(m_general.family(), m_fixedFamily);
}

bool SystemFonts::eventFilter(QObject* watched, QEvent* event) {
    // A theme change brings both fonts anew; Qt announces only the general one.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationFontChange) {
        resolve();
        emit generalChanged();
        emit fixedFamilyChanged();
    }
    return QObject::eventFilter(watched, event);
}

// The family a font really draws with: desktops often name an alias such as
// "Sans Serif" or "Monospace", and a substitution keyed on an alias would put
// the emoji font in front of every character. An installed family is its
// own answer, spelt as the font database spells it; Qt's database also lists
// fontconfig's three generic families under Qt's names, so fontconfig says
// what is installed.
QString SystemFonts::resolvedFamily(const QFont& font) {
    if (isInstalledFamily(font.family())) {
        const QStringList known = QFontDatabase::families();
        const auto found = std::find_if(known.begin(), known.end(), [&font](const QString& family) {
            return family.compare(font.family(), Qt::CaseInsensitive) == 0;
        });
        if (found != known.end())
            return *found;
    }
    const QString matched = matchedFamily(font);
    return matched.isEmpty() ? QFontInfo(font).family() : matched;
}

QFont SystemFonts::general() const {
    return m_general;
}

QString SystemFonts::fixedFamily() const {
    return m_fixedFamily;
}

} // namespace lunotar

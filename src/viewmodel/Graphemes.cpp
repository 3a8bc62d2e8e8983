/*
 * Converts QML's UTF-16 strings to UTF-8 and back around the engine's grapheme functions.
 */
#include "viewmodel/Graphemes.h"

#include "engine/Text.h"

namespace lunotar {

qint64 Graphemes::count(const QString& text) {
    return graphemeCount(text.toStdString());
}

QString Graphemes::first(const QString& text, qint64 count) {
    return QString::fromStdString(firstGraphemes(text.toStdString(), count));
}

} // namespace lunotar

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QMimeData;

namespace lunotar {

// A MIME type of our own, new for each copy, offered beside the text: whoever
// can see a selection's types can tell our copy from any other, without
// asking its owner for data and without the keyboard focus (Xwayland's
// TARGETS, a data-control offer, X11's TARGETS). It is random and says
// nothing about the text.
class CopyMarker {
public:
    static CopyMarker fresh();

    // "application/x-lunotar-copy-" and 32 hexadecimal digits.
    const QString& mimeType() const { return m_mimeType; }
    bool isIn(const QStringList& mimeTypes) const { return mimeTypes.contains(m_mimeType); }
    // Whether `mimeType` is the marker of any copy of ours.
    static bool isMarkerType(const QString& mimeType);

    // The copy's content: the text, x-kde-passwordManagerHint=secret (which
    // KDE's Klipper and other clipboard managers honour by keeping it out of
    // their history) and this marker.
    std::unique_ptr<QMimeData> content(const QString& text) const;

    friend bool operator==(const CopyMarker&, const CopyMarker&) = default;

private:
    QString m_mimeType;
};

} // namespace lunotar

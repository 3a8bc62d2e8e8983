/*
 * Makes the random MIME type that names one copy and the clipboard content that carries it, so
 * that a copy can later be recognised by its offered types alone.
 */
#include "clipboard/CopyMarker.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <array>

namespace lunotar {

namespace {

const QString markerPrefix = QStringLiteral("application/x-lunotar-copy-");

} // namespace

CopyMarker CopyMarker::fresh() {
    // Four 32-bit words give 16 bytes, which toHex() turns into the 32 digits after the prefix.
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()),
                           static_cast<qsizetype>(sizeof words));
    CopyMarker marker;
    marker.m_mimeType = markerPrefix + QString::fromLatin1(bytes.toHex());
    return marker;
}

bool CopyMarker::isMarkerType(const QString& mimeType) {
    return mimeType.startsWith(markerPrefix);
}

std::unique_ptr<QMimeData> CopyMarker::content(const QString& text) const {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // isIn() looks only at the type's name; the value "1" is never compared.
    data->setData(m_mimeType, QByteArrayLiteral("1"));
    return data;
}

} // namespace lunotar

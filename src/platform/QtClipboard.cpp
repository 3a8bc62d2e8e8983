#include "platform/QtClipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <utility>

namespace lunotar {

QtClipboard::QtClipboard(QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard()) {
    if (!m_clipboard)
        return;
    m_owned = m_clipboard->ownsClipboard();
    connect(m_clipboard, &QClipboard::changed, this, &QtClipboard::onChanged);
}

void QtClipboard::clearContents() {
    if (!m_clipboard)
        return;
    {
        const QScopedValueRollback paused(m_ownWriteRunning, true);
        emptyClipboard();
    }
    m_owned = ownsClipboard();
    ++m_revision;
}

void QtClipboard::writeText(const QString& text) {
    if (!m_clipboard)
        return;
    {
        const QScopedValueRollback paused(m_ownWriteRunning, true);
        putOnClipboard(secretText(text));
    }
    m_owned = ownsClipboard();
    m_copyRevision = ++m_revision;
}

std::int64_t QtClipboard::changeCount() const {
    return m_revision;
}

bool QtClipboard::holdsOwnCopy() const {
    return m_copyRevision == m_revision && ownsClipboard();
}

QClipboard* QtClipboard::clipboard() const {
    return m_clipboard;
}

bool QtClipboard::ownsClipboard() const {
    return m_clipboard && m_clipboard->ownsClipboard();
}

std::unique_ptr<QMimeData> QtClipboard::secretText(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    // Read by KDE's Klipper and other clipboard managers, which then keep the
    // text out of their history.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    return data;
}

void QtClipboard::putOnClipboard(std::unique_ptr<QMimeData> data) {
    m_clipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

void QtClipboard::emptyClipboard() {
    m_clipboard->clear(QClipboard::Clipboard);
}

void QtClipboard::onChanged(QClipboard::Mode mode) {
    if (mode != QClipboard::Clipboard || m_ownWriteRunning)
        return;
    const bool owned = ownsClipboard();
    if (m_owned && !owned)
        ++m_revision;
    m_owned = owned;
}

} // namespace lunotar

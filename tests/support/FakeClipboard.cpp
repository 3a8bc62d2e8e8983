#include "FakeClipboard.h"

namespace lunotar {

void FakeClipboard::clearContents() {
    m_text.clear();
    m_formats.clear();
    m_data.clear();
    m_hasText = false;
    m_owned = false;
    ++m_changeCount;
    ++m_clears;
}

void FakeClipboard::writeText(const QString& text) {
    hold(*secretText(text));
    m_owned = true;
    m_ownWriteRevision = ++m_changeCount;
    ++m_writes;
}

void FakeClipboard::foreignCopy(const QString& text) {
    QMimeData data;
    data.setText(text);
    hold(data);
    m_owned = false;
    ++m_changeCount;
}

void FakeClipboard::hold(const QMimeData& data) {
    m_text = data.text();
    m_hasText = true;
    m_formats = data.formats();
    m_data.clear();
    for (const QString& format : m_formats)
        m_data.insert(format, data.data(format));
}

} // namespace lunotar

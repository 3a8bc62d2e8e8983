/*
 * Models a clipboard in memory: copying, foreign copies and emptying move one shared change count,
 * and a token is held only while the content is ours and its revision equals that count.
 */
#include "FakeClipboard.h"

#include "clipboard/CopyMarker.h"

#include <QMimeData>

namespace lunotar {

CopyToken FakeClipboard::copy(const QString& text) {
    hold(*CopyMarker::fresh().content(text));
    m_owned = true;
    const CopyToken token{++m_changeCount};
    ++m_writes;
    noteCopy(token);
    return token;
}

void FakeClipboard::clear(CopyToken token) {
    if (token != lastCopy())
        return;
    if (m_deadlineWaits && holds(token))
        return;
    clearNow(token);
}

void FakeClipboard::clearOnQuit() {
    clearNow(lastCopy());
}

void FakeClipboard::clearNow(CopyToken token) {
    if (token != lastCopy())
        return;
    if (holds(token))
        empty();
    // Runs even if nothing was emptied: a copy that another program replaced has nothing left to
    // clear.
    noteSettled(token);
}

bool FakeClipboard::holds(CopyToken token) const {
    // If a copy got revision 1, emptying moves the count to 2, so that token stops holding.
    return token.namesCopy() && m_owned && token.revision == m_changeCount;
}

void FakeClipboard::foreignCopy(const QString& text) {
    QMimeData data;
    data.setText(text);
    hold(data);
    m_owned = false;
    ++m_changeCount;
    noteSettled(lastCopy());
}

void FakeClipboard::empty() {
    m_text.clear();
    m_formats.clear();
    m_data.clear();
    m_hasText = false;
    m_owned = false;
    ++m_changeCount;
    ++m_clears;
}

void FakeClipboard::hold(const QMimeData& data) {
    m_text = data.text();
    // Set even for empty text, so isEmpty() tells an empty copy from a cleared clipboard.
    m_hasText = true;
    m_formats = data.formats();
    m_data.clear();
    for (const QString& format : m_formats)
        m_data.insert(format, data.data(format));
}

} // namespace lunotar

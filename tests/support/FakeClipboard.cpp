#include "FakeClipboard.h"

namespace lunotar {

void FakeClipboard::clearContents()
{
    m_text.clear();
    m_hasText = false;
    m_owned = false;
    ++m_changeCount;
    ++m_clears;
}

void FakeClipboard::writeText(const QString& text)
{
    m_text = text;
    m_hasText = true;
    m_owned = true;
    m_ownWriteRevision = ++m_changeCount;
    ++m_writes;
}

void FakeClipboard::foreignCopy(const QString& text)
{
    m_text = text;
    m_hasText = true;
    m_owned = false;
    ++m_changeCount;
}

} // namespace lunotar

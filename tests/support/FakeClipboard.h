#pragma once

#include "platform/ClipboardService.h"

#include <QString>

#include <cstdint>

namespace lunotar {

// An in-memory clipboard with a real change count, for tests. Another program
// is played by foreignCopy(), which takes ownership and moves the count.
class FakeClipboard final : public ClipboardService {
    Q_OBJECT

public:
    using ClipboardService::ClipboardService;

    void clearContents() override;
    void writeText(const QString& text) override;
    std::int64_t changeCount() const override { return m_changeCount; }
    bool holdsOwnCopy() const override { return m_owned && m_changeCount == m_ownWriteRevision; }

    // Another application replaces the content.
    void foreignCopy(const QString& text);

    bool isEmpty() const { return !m_hasText; }
    QString text() const { return m_text; }
    bool hasPasswordHint() const { return m_hasText && m_owned; }
    int writeCount() const { return m_writes; }
    int clearCount() const { return m_clears; }

private:
    QString m_text;
    bool m_hasText = false;
    bool m_owned = false;
    std::int64_t m_changeCount = 0;
    std::int64_t m_ownWriteRevision = -1;
    int m_writes = 0;
    int m_clears = 0;
};

} // namespace lunotar

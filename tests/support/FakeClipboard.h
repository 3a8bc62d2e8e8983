#pragma once

#include "platform/ClipboardService.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace lunotar {

// An in-memory clipboard with a real change count, for tests. Another program
// is played by foreignCopy(), which takes ownership and moves the count. Our
// writes keep what the real services put on the clipboard (the MIME types and
// their data of ClipboardService::secretText()), so tests can check the
// password hint.
class FakeClipboard final : public ClipboardService {
    Q_OBJECT

public:
    using ClipboardService::ClipboardService;

    void clearContents() override;
    void writeText(const QString& text) override;
    std::int64_t changeCount() const override { return m_changeCount; }
    bool holdsOwnCopy() const override { return m_owned && m_changeCount == m_ownWriteRevision; }
    bool clearsWithoutWindow() const override { return m_clearsWithoutWindow; }

    // Another application replaces the content (plain text, no hint).
    void foreignCopy(const QString& text);
    // Plays a platform whose copy has to go before the main window does.
    void setClearsWithoutWindow(bool clears) { m_clearsWithoutWindow = clears; }

    bool isEmpty() const { return !m_hasText; }
    QString text() const { return m_text; }
    bool hasPasswordHint() const {
        return lastData(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
    }
    // What the clipboard holds now, whoever wrote it; empty when empty.
    QStringList lastFormats() const { return m_formats; }
    QByteArray lastData(const QString& format) const { return m_data.value(format); }
    int writeCount() const { return m_writes; }
    int clearCount() const { return m_clears; }

private:
    void hold(const QMimeData& data);

    QString m_text;
    QStringList m_formats;
    QHash<QString, QByteArray> m_data;
    bool m_hasText = false;
    bool m_owned = false;
    bool m_clearsWithoutWindow = true;
    std::int64_t m_changeCount = 0;
    std::int64_t m_ownWriteRevision = -1;
    int m_writes = 0;
    int m_clears = 0;
};

} // namespace lunotar

#pragma once

#include "clipboard/ClipboardService.h"

#include <QByteArray>
#include <QHash>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace lunotar {

// An in-memory clipboard with a real change count, for tests. Another program
// is played by foreignCopy(), which takes ownership and moves the count. Our
// copies keep what the real services put on the clipboard (the MIME types and
// their data of CopyMarker::content()), so tests can check the password hint
// and the marker.
class FakeClipboard final : public ClipboardService {
    Q_OBJECT

public:
    using ClipboardService::ClipboardService;

    CopyToken copy(const QString& text) override;
    void clear(CopyToken token) override;
    void clearOnQuit() override;
    bool holds(CopyToken token) const override;
    bool canClearInBackground() const override { return m_clearsInBackground; }

    // Another application replaces the content (plain text, no hint).
    void foreignCopy(const QString& text);
    // Plays a platform whose copy has to go before the main window does.
    void setCanClearInBackground(bool can) { m_clearsInBackground = can; }
    // Plays a platform that clears a deadline only with the focus, which the
    // window does not have now: clear() leaves the copy and keeps its clear
    // pending; clearOnQuit() still clears.
    void setDeadlineWaits(bool waits) { m_deadlineWaits = waits; }
    // Plays a session with a clipboard history that keeps our copies.
    void setKeeper(const CopyKeeper& keeper) { noteKeeper(keeper); }

    std::int64_t changeCount() const { return m_changeCount; }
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
    void clearNow(CopyToken token);
    void hold(const QMimeData& data);
    void empty();

    QString m_text;
    QStringList m_formats;
    QHash<QString, QByteArray> m_data;
    bool m_hasText = false;
    bool m_owned = false;
    bool m_clearsInBackground = true;
    bool m_deadlineWaits = false;
    std::int64_t m_changeCount = 0;
    int m_writes = 0;
    int m_clears = 0;
};

} // namespace lunotar

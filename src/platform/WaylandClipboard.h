#pragma once

#include "platform/QtClipboard.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>

class QWindow;

namespace lunotar {

// The clipboard under a Wayland compositor.
//
// Three things differ from X11, and this class deals with each:
//
// - A compositor may ignore our copy (its input serial was not newer than the
//   current selection's) while Qt still reports that we own the clipboard. A
//   copy counts as taken only when the compositor echoes it back to us while
//   we keep the keyboard focus. A copy that was never taken is never cleared:
//   the clipboard holds someone else's content.
// - Compositors keep their own copy of every selection and offer it again once
//   our source goes away, so a plain clear leaves the password readable. A
//   clear here replaces the content with nothing first and then withdraws it
//   twice; afterwards the offered content is read back, and while it is still
//   our copy the clear is repeated with the next input that reaches us (a
//   compositor ignores a clear whose input serial is not newer than the
//   copy's) or at the next focus-in.
// - Some compositors refuse selection changes from a client without keyboard
//   focus, and an attempt then drops our source and leaves their saved copy.
//   So a deadline clears only while one of our windows has the focus; one
//   that falls due without it waits for the next focus-in.
//
// A deadline also clears when our source is gone but the compositor offers
// our very text in its place: nobody else wrote that.
class WaylandClipboard : public QtClipboard {
    Q_OBJECT

public:
    explicit WaylandClipboard(QObject* parent = nullptr);

    void clearIfUnchanged(std::int64_t revision) override;

    // Empties the clipboard before `window` closes, while it still has the
    // focus, if the clipboard holds our copy. Quitting does the same.
    // Neither waits for the focus: no later chance would come.
    void clearBeforeClosing(QWindow* window);

    // Whether the compositor took our last copy; false before the first.
    bool copyTaken() const;
    // A clear that fell due without focus and waits for the next focus-in.
    bool clearPending() const;

protected:
    void putOnClipboard(std::unique_ptr<QMimeData> data) override;
    void emptyClipboard() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Echo { none, awaited, seen };

    void onChanged(QClipboard::Mode mode);
    void onFocusWindowChanged(QWindow* window);
    void acceptEcho();
    void readBack();
    void repeatClear();
    bool offersClearedCopy();
    void releaseNow();
    bool offersOurCopy() const;
    std::optional<QByteArray> offeredDigest() const;
    void waitForChange(int timeoutMs);
    static bool hasFocus();
    static QByteArray digest(const QString& text);

    // Only a digest of the copied text is kept, to recognise it when the
    // compositor offers it again.
    QByteArray m_copyDigest;
    // The copy whose clear is being checked, until it has gone for good.
    QByteArray m_clearedDigest;
    QElapsedTimer m_sinceCopy;
    Echo m_echo = Echo::none;
    // The revision our last copy left: the deadline of that copy still
    // clears when the compositor took over our source and offers our text.
    std::int64_t m_copyRevision = -1;
    std::optional<std::int64_t> m_pendingRevision;
    int m_repeats = 0;
    bool m_repeatOnInput = false;
    QPointer<QWindow> m_closingWindow;
    bool m_writing = false;
};

} // namespace lunotar

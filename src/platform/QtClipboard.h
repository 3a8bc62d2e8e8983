#pragma once

#include "platform/ClipboardService.h"

#include <QClipboard>
#include <QPointer>
#include <cstdint>
#include <memory>

class QMimeData;
struct xcb_connection_t;

namespace lunotar {

// The general clipboard of the running QGuiApplication (QClipboard::Clipboard,
// never the X11 primary selection) with a revision kept here, because X11 and
// Wayland keep no change count.
//
// The revision moves once for each writeText() and clearContents(), and once
// each time the clipboard stops being ours without us writing: another program
// took it over. That is seen as a QClipboard::changed() after which the
// clipboard is no longer ours while it was before. Other changed() signals
// are not counted: Qt emits them for our own writes (on Wayland twice, once
// more when the compositor echoes the copy, and on focus changes), and on X11
// once more, later, as the echo of our own clear; counting them would make a
// copy look replaced by itself, or move the revision while nothing writes.
// Changes between other programs need no count: once the clipboard is no
// longer ours, the revision has already moved past that of any copy of ours.
//
// On X11, whether the clipboard is ours is asked of the X server each time,
// never taken from Qt alone: Qt's xcb backend goes on reporting ownership when
// another program first empties the clipboard and then copies (the loss comes
// as "owner None", which Qt ignores, and Qt hears nothing of the new owner).
// The check and the clear at a deadline or at quit run under a server grab, so
// no other program's copy can slip in between. Qt is also told of such a loss
// (see X11LossRelay), so that it stops serving our copy and, at exit, does not
// ask a clipboard manager to save a clipboard that is no longer ours.
//
// A mouse selection of our own text never stays in the primary selection:
// whatever this process puts there is withdrawn at once, before any other
// program could ask for it (X11 serves a selection only through our event
// loop). Other programs' selections are left alone.
//
// How the content gets onto the clipboard and how it is emptied are the two
// virtual steps below; the revision bookkeeping around them stays here, so a
// platform whose clipboard needs another way of clearing overrides only that.
class QtClipboard : public ClipboardService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtClipboard)

public:
    // Needs a QGuiApplication; without one (or once it is gone) every
    // operation does nothing and the clipboard never counts as ours.
    explicit QtClipboard(QObject* parent = nullptr);
    ~QtClipboard() override;

    void clearContents() final;
    void writeText(const QString& text) final;
    std::int64_t changeCount() const final;
    bool holdsOwnCopy() const final;
    void releaseOwnCopy() override;

protected:
    QClipboard* clipboard() const;
    // Whether the clipboard is ours now: on X11 as the server says.
    bool ownsClipboard() const;
    // The revision our last writeText() left; -1 before the first.
    std::int64_t copyRevision() const;
    // True while writeText() or clearContents() runs its platform step.
    bool ownWriteRunning() const;

    // The platform steps of writeText() and clearContents(). They run with
    // counting paused, so changed() signals they cause synchronously do not
    // move the revision; it moves once when they return, and whether the
    // clipboard is ours is taken from ownsClipboard() then. Only called while
    // clipboard() is not null.
    virtual void putOnClipboard(std::unique_ptr<QMimeData> data);
    virtual void emptyClipboard();

private:
    class X11LossRelay;

    void onChanged(QClipboard::Mode mode);
    bool ownsSelection() const;
    void withdrawOwnSelection();

    QPointer<QClipboard> m_clipboard;
    // Qt's own X connection; null on any other platform.
    xcb_connection_t* m_x11 = nullptr;
    std::uint32_t m_clipboardAtom = 0;
    std::unique_ptr<X11LossRelay> m_lossRelay;
    std::int64_t m_revision = 0;
    std::int64_t m_copyRevision = -1;
    // Whether the clipboard was ours when we last looked.
    bool m_owned = false;
    bool m_ownWriteRunning = false;
};

} // namespace lunotar

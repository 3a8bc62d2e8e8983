#pragma once

#include "clipboard/ClipboardRevision.h"
#include "clipboard/ClipboardService.h"
#include "clipboard/CopyMarker.h"

#include <QClipboard>
#include <QPointer>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace lunotar {

// The general clipboard on X11, written through Qt, on Qt's own X connection.
//
// Whether the clipboard is still ours is asked of the X server each time,
// never taken from Qt alone: Qt's xcb backend goes on reporting ownership when
// another program first empties the clipboard and then copies (the loss comes
// as "owner None", which Qt ignores, and Qt hears nothing of the new owner).
// Qt is told of such a loss (see LossRelay), so that it stops serving our copy
// and, at exit, does not ask a clipboard manager to save a clipboard that is
// no longer ours.
//
// A clear takes no server grab: a program stopped inside one (a debugger, a
// frozen cgroup) would freeze every X client on the desktop. Instead it
// relies on the rule that the server ignores a change of a selection's owner
// whose time is earlier than the selection's last change: a window of ours
// takes the clipboard at the very time our copy took it, which the server
// ignores if anyone took the clipboard after us, and then gives it up.
//
// A mouse selection of our own text never stays in the primary selection:
// whatever this process puts there is withdrawn at once, before any other
// program could ask for it (X11 serves a selection only through our event
// loop). Other programs' selections are left alone.
//
// Qt's text fields ask the clipboard's owner for its types at every change,
// to update whether they could paste; an owner that never answers (a hung
// program, one stopped at a breakpoint) then freezes our window for twice
// Qt's 5 s wait. Nothing here shows whether a field could paste, so the
// clipboard's dataChanged() is kept from reaching them; pasting itself still
// works.
class X11Clipboard final : public ClipboardService {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11Clipboard)

public:
    // Needs a QGuiApplication on the xcb platform; without one (or once it is
    // gone) every operation does nothing and the clipboard never holds a copy.
    explicit X11Clipboard(QObject* parent = nullptr);
    ~X11Clipboard() override;

    CopyToken copy(const QString& text) override;
    void clear(CopyToken token) override;
    bool holds(CopyToken token) const override;
    bool canClearInBackground() const override { return true; }

private:
    class LossRelay;

    // Whether a window of ours owns the clipboard now, as the server says.
    bool ownsClipboard() const;
    void onChanged(QClipboard::Mode mode);
    void keepChangesFromTextFields();
    void withdrawOwnSelection();

    QPointer<QClipboard> m_clipboard;
    xcb_connection_t* m_x11 = nullptr;
    std::uint32_t m_clipboardAtom = 0;
    std::unique_ptr<LossRelay> m_lossRelay;
    ClipboardRevision m_revision;
    bool m_copying = false;
};

} // namespace lunotar

#pragma once

#include "clipboard/ClipboardRevision.h"
#include "clipboard/ClipboardService.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QClipboard>
#include <QPointer>
#include <cstdint>
#include <memory>

struct xcb_connection_t;

namespace lunotar {

// The general clipboard on X11.
//
// The clipboard is owned and served by a window of our own on Qt's X
// connection, not through QClipboard, for three reasons:
//
// - The secret goes only where the user pastes it. Clipboard histories ask
//   every new owner for its text within milliseconds, before anyone pastes.
//   Each request names the requestor's window; the X-Resource extension
//   gives the process that made it. A known history (ClipboardKeepers) gets
//   the types, the password hint and our marker, never the text; everybody
//   else gets everything. So no history holds the text, and none can put it
//   back once it is emptied.
// - Qt hands its clipboard to a clipboard manager at exit (SAVE_TARGETS),
//   which is one of those histories. Our window is never Qt's, so nothing is
//   handed over.
// - A clear gives the clipboard up at the very time our copy took it. The
//   server ignores a change of a selection's owner whose time is earlier
//   than the selection's last change, so a copy that anyone made after ours
//   survives, whatever our process has or has not heard of yet. (Qt gives a
//   selection up at the time of the last event it handled, which may be
//   later than another program's copy.)
//
// So keeper() stays empty on X11: every history that asks is refused the
// text, and one that is not known as a history cannot be told from an
// application pasting.
//
// The time of each copy is a fresh server time, fetched on a small
// connection of its own: Qt's connection reads its events on a thread of
// its own, so a wait for one there would not see it.
//
// Requests are answered from a native event filter, so they are answered
// also while Qt itself waits for the clipboard (our own text fields paste
// through the same requests).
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
class X11Clipboard final : public ClipboardService, private QAbstractNativeEventFilter {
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
    class ServerClock;
    struct Atoms;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override;
    // Whether the program behind `requestor` may have the text, or only the
    // types, the hint and the marker.
    bool mayHaveText(std::uint32_t requestor) const;
    // Writes `target` of our copy to `property` of `requestor`; returns the
    // property, or None where it refuses.
    std::uint32_t convert(std::uint32_t requestor, std::uint32_t target, std::uint32_t property,
                          bool textAllowed) const;
    std::uint32_t convertMultiple(std::uint32_t requestor, std::uint32_t property,
                                  bool textAllowed) const;
    // Whether our window owns the clipboard now, as the server says.
    bool ownsClipboard() const;
    void lost();
    void forget();
    void keepChangesFromTextFields();
    void onChanged(QClipboard::Mode mode);
    void withdrawOwnSelection();

    QPointer<QClipboard> m_clipboard;
    xcb_connection_t* m_x11 = nullptr;
    std::uint32_t m_window = 0;
    std::unique_ptr<Atoms> m_atoms;
    std::unique_ptr<ServerClock> m_clock;
    ClipboardRevision m_revision;
    // The copy on offer while our window owns the clipboard: its text in
    // UTF-8, its marker's atom, and the server time at which it was taken.
    QByteArray m_text;
    std::uint32_t m_marker = 0;
    std::uint32_t m_copyTime = 0;
};

} // namespace lunotar

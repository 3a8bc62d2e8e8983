#include "clipboard/X11Clipboard.h"

#include "clipboard/XcbRequests.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace lunotar {

namespace {

using xcb::internAtom;
using xcb::selectionOwner;

xcb_connection_t* qtX11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether `window` was created by this very connection: each connection
// creates its windows within its own id range, and only Qt's clipboard code
// (and the short-lived window of a clear) makes windows of ours own a
// selection.
bool isOwnWindow(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return window != XCB_WINDOW_NONE &&
           (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// Sends `owner` the SelectionClear that the server sends when someone else
// takes `selection` at `time`. Without an event mask the server delivers it
// to the window's creator.
void sendSelectionClear(xcb_connection_t* connection, xcb_window_t owner, xcb_atom_t selection,
                        xcb_timestamp_t time) {
    xcb_selection_clear_event_t clear{};
    clear.response_type = XCB_SELECTION_CLEAR;
    clear.time = time;
    clear.owner = owner;
    clear.selection = selection;
    // An event on the wire is 32 bytes, longer than this struct.
    char wire[32] = {};
    static_assert(sizeof clear <= sizeof wire);
    std::memcpy(wire, &clear, sizeof clear);
    xcb_send_event(connection, 0, owner, XCB_EVENT_MASK_NO_EVENT, wire);
}

// Runs `release` while a new window of ours holds `selection`, taken at
// `time`, the time our copy took it, and gives the selection up by destroying
// the window. The server ignores the take when anyone changed the selection
// after `time`, so a later copy of another program is never touched, and
// nothing is held back meanwhile. Returns whether the take happened.
template <class Release>
bool takeAndRelease(xcb_connection_t* connection, xcb_atom_t selection, xcb_timestamp_t time,
                    Release release) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr)
        return false;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection, window, selection, time);
    const bool taken = selectionOwner(connection, selection) == window;
    if (taken)
        release();
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return taken;
}

} // namespace

// Watches the server's XFixes notices about the clipboard's owner, which Qt
// asks for on its own connection.
//
// Qt's xcb backend drops its claim on the clipboard only when the server's
// SelectionClear finds a new owner already in place. When another program
// first empties the clipboard and then copies, the SelectionClear comes with
// owner None, and Qt goes on claiming the clipboard: it keeps our copy, and at
// exit asks a clipboard manager to save the clipboard, which then takes the
// other program's copy over and away from it. When a notice names another
// client as the new owner, this hands Qt the SelectionClear it would have
// needed, with that time. Qt checks the owner again when it handles it.
//
// A notice that names Qt's window gives the time at which our copy took the
// clipboard, which a clear needs.
class X11Clipboard::LossRelay final : public QAbstractNativeEventFilter {
public:
    LossRelay(xcb_connection_t* connection, xcb_atom_t clipboard)
        : m_connection(connection)
        , m_clipboard(clipboard) {
        const xcb_query_extension_reply_t* xfixes =
            xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes != nullptr && xfixes->present)
            m_selectionNotify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        qGuiApp->installNativeEventFilter(this);
    }
    ~LossRelay() override {
        if (qGuiApp != nullptr)
            qGuiApp->removeNativeEventFilter(this);
    }
    LossRelay(const LossRelay&) = delete;
    LossRelay& operator=(const LossRelay&) = delete;

    // Right after each copy: the window Qt owns the clipboard with (the same
    // for every copy); the time of the take is not known until its notice.
    void noteCopy() {
        const xcb_window_t owner = selectionOwner(m_connection, m_clipboard);
        if (isOwnWindow(m_connection, owner))
            m_ownerWindow = owner;
        m_copyTime = XCB_CURRENT_TIME;
    }

    xcb_window_t ownerWindow() const { return m_ownerWindow; }
    // XCB_CURRENT_TIME until the notice of the copy has arrived.
    xcb_timestamp_t copyTime() const { return m_copyTime; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (m_selectionNotify == 0 || m_ownerWindow == XCB_WINDOW_NONE ||
            eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != m_selectionNotify)
            return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != m_clipboard)
            return false;
        if (notify->owner == m_ownerWindow) {
            // Notices of an earlier copy may still come in after a new one.
            if (m_copyTime == XCB_CURRENT_TIME || notify->selection_timestamp > m_copyTime)
                m_copyTime = notify->selection_timestamp;
            return false;
        }
        if (isOwnWindow(m_connection, notify->owner))
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr || !clipboard->ownsClipboard())
            return false;
        sendSelectionClear(m_connection, m_ownerWindow, m_clipboard, notify->selection_timestamp);
        xcb_flush(m_connection);
        return false;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_clipboard;
    std::uint8_t m_selectionNotify = 0;
    xcb_window_t m_ownerWindow = XCB_WINDOW_NONE;
    xcb_timestamp_t m_copyTime = XCB_CURRENT_TIME;
};

X11Clipboard::X11Clipboard(QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard()) {
    if (!m_clipboard)
        return;
    m_x11 = qtX11Connection();
    if (m_x11 == nullptr) {
        m_clipboard = nullptr;
        return;
    }
    m_clipboardAtom = internAtom(m_x11, "CLIPBOARD");
    m_lossRelay = std::make_unique<LossRelay>(m_x11, m_clipboardAtom);
    // First in line: dataChanged() comes before changed(), and this is the
    // first connection to it.
    connect(m_clipboard, &QClipboard::dataChanged, this, &X11Clipboard::keepChangesFromTextFields);
    connect(m_clipboard, &QClipboard::changed, this, &X11Clipboard::onChanged);
}

X11Clipboard::~X11Clipboard() = default;

CopyToken X11Clipboard::copy(const QString& text) {
    if (!m_clipboard)
        return {};
    {
        const QScopedValueRollback copying(m_copying, true);
        m_clipboard->setMimeData(CopyMarker::fresh().content(text).release(),
                                 QClipboard::Clipboard);
    }
    m_lossRelay->noteCopy();
    const CopyToken token = m_revision.noteCopy();
    m_revision.observe(ownsClipboard());
    noteCopy(token);
    return token;
}

void X11Clipboard::clear(CopyToken token) {
    if (token != lastCopy())
        return;
    if (holds(token)) {
        const QScopedValueRollback copying(m_copying, true);
        // Qt drops our copy at once and gives the clipboard up at the time of
        // its last event. While our window holds it since our copy's time,
        // that succeeds; a copy another program makes meanwhile has a later
        // time, and the server ignores Qt's request then.
        const auto releaseInQt = [this] { m_clipboard->clear(QClipboard::Clipboard); };
        const xcb_timestamp_t time = m_lossRelay->copyTime();
        const bool taken =
            time != XCB_CURRENT_TIME && takeAndRelease(m_x11, m_clipboardAtom, time, releaseInQt);
        // Without the time of our copy (its notice not in yet: a quit right
        // after a copy), Qt's own clear has to do alone.
        if (!taken && ownsClipboard())
            releaseInQt();
        m_revision.observe(false);
    }
    noteSettled(token);
}

bool X11Clipboard::holds(CopyToken token) const {
    return m_revision.isCurrent(token) && ownsClipboard();
}

bool X11Clipboard::ownsClipboard() const {
    if (!m_clipboard || !m_clipboard->ownsClipboard())
        return false;
    const xcb_window_t owner = selectionOwner(m_x11, m_clipboardAtom);
    return owner != XCB_WINDOW_NONE && owner == m_lossRelay->ownerWindow();
}

void X11Clipboard::keepChangesFromTextFields() {
    // Takes every later receiver of this very emission off the signal, and
    // comes first again next time.
    disconnect(m_clipboard, &QClipboard::dataChanged, nullptr, nullptr);
    connect(m_clipboard, &QClipboard::dataChanged, this, &X11Clipboard::keepChangesFromTextFields);
}

void X11Clipboard::onChanged(QClipboard::Mode mode) {
    if (mode == QClipboard::Selection) {
        withdrawOwnSelection();
        return;
    }
    if (mode != QClipboard::Clipboard || m_copying)
        return;
    m_revision.observe(ownsClipboard());
    if (!m_revision.isOwned())
        noteSettled(lastCopy());
}

void X11Clipboard::withdrawOwnSelection() {
    // A text field of ours has just put a mouse selection there, inside this
    // same call: nobody can have read it yet. Results are never offered
    // without the password hint and the clearing, so it goes at once.
    if (m_clipboard->ownsSelection() && isOwnWindow(m_x11, selectionOwner(m_x11, XCB_ATOM_PRIMARY)))
        m_clipboard->clear(QClipboard::Selection);
}

} // namespace lunotar

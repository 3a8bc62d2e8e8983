#include "platform/QtClipboard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace lunotar {

namespace {

xcb_connection_t* qtX11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// Whether the X server names a window of this very connection as the owner of
// `selection`: each connection creates its windows within its own id range,
// and only Qt's clipboard code makes windows of ours own a selection.
bool isOwnWindow(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return window != XCB_WINDOW_NONE &&
           (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return owner;
}

bool ownedByThisClient(xcb_connection_t* connection, xcb_atom_t selection) {
    return isOwnWindow(connection, selectionOwner(connection, selection));
}

// Holds every other client's requests back for as long as it lives, so that
// what the server said about the selection is still true when we act on it.
// Our own requests go on being served, Qt's included.
class ServerGrab {
public:
    explicit ServerGrab(xcb_connection_t* connection)
        : m_connection(connection) {
        if (m_connection != nullptr)
            xcb_grab_server(m_connection);
    }
    ~ServerGrab() {
        if (m_connection == nullptr)
            return;
        xcb_ungrab_server(m_connection);
        xcb_flush(m_connection);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* m_connection;
};

} // namespace

// Qt's xcb backend drops its claim on the clipboard only when the server's
// SelectionClear finds a new owner already in place. When another program
// first empties the clipboard and then copies, the SelectionClear comes with
// owner None, and Qt goes on claiming the clipboard: it keeps our copy, and at
// exit asks a clipboard manager to save the clipboard, which then takes the
// other program's copy over and away from it. The server's XFixes notices
// name each new owner with the time it took over; when that is another
// client, this hands Qt the SelectionClear it would have needed, with that
// time. Qt checks the owner again when it handles it.
class QtClipboard::X11LossRelay final : public QAbstractNativeEventFilter {
public:
    X11LossRelay(xcb_connection_t* connection, xcb_atom_t clipboard)
        : m_connection(connection)
        , m_clipboard(clipboard) {
        const xcb_query_extension_reply_t* xfixes =
            xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (xfixes != nullptr && xfixes->present)
            m_selectionNotify = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
        qGuiApp->installNativeEventFilter(this);
    }
    ~X11LossRelay() override {
        if (qGuiApp != nullptr)
            qGuiApp->removeNativeEventFilter(this);
    }
    X11LossRelay(const X11LossRelay&) = delete;
    X11LossRelay& operator=(const X11LossRelay&) = delete;

    // The window Qt owns the clipboard with; it is the same for every copy.
    void noteOwnerWindow() {
        const xcb_window_t owner = selectionOwner(m_connection, m_clipboard);
        if (isOwnWindow(m_connection, owner))
            m_ownerWindow = owner;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (m_selectionNotify == 0 || m_ownerWindow == XCB_WINDOW_NONE ||
            eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != m_selectionNotify)
            return false;
        const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify->selection != m_clipboard || isOwnWindow(m_connection, notify->owner))
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (clipboard == nullptr || !clipboard->ownsClipboard())
            return false;

        xcb_selection_clear_event_t clear{};
        clear.response_type = XCB_SELECTION_CLEAR;
        clear.time = notify->selection_timestamp;
        clear.owner = m_ownerWindow;
        clear.selection = m_clipboard;
        // An event on the wire is 32 bytes, longer than this struct.
        char wire[32] = {};
        static_assert(sizeof clear <= sizeof wire);
        std::memcpy(wire, &clear, sizeof clear);
        // No event mask: the server delivers it to the window's creator, us.
        xcb_send_event(m_connection, 0, m_ownerWindow, XCB_EVENT_MASK_NO_EVENT, wire);
        xcb_flush(m_connection);
        return false;
    }

private:
    xcb_connection_t* m_connection;
    xcb_atom_t m_clipboard;
    std::uint8_t m_selectionNotify = 0;
    xcb_window_t m_ownerWindow = XCB_WINDOW_NONE;
};

QtClipboard::QtClipboard(QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard()) {
    if (!m_clipboard)
        return;
    m_x11 = qtX11Connection();
    if (m_x11 != nullptr) {
        m_clipboardAtom = internAtom(m_x11, "CLIPBOARD");
        m_lossRelay = std::make_unique<X11LossRelay>(m_x11, m_clipboardAtom);
    }
    m_owned = ownsClipboard();
    connect(m_clipboard, &QClipboard::changed, this, &QtClipboard::onChanged);
}

QtClipboard::~QtClipboard() = default;

void QtClipboard::clearContents() {
    if (!m_clipboard)
        return;
    {
        const QScopedValueRollback paused(m_ownWriteRunning, true);
        emptyClipboard();
    }
    m_owned = ownsClipboard();
    ++m_revision;
}

void QtClipboard::writeText(const QString& text) {
    if (!m_clipboard)
        return;
    {
        const QScopedValueRollback paused(m_ownWriteRunning, true);
        putOnClipboard(secretText(text));
    }
    if (m_lossRelay)
        m_lossRelay->noteOwnerWindow();
    m_owned = ownsClipboard();
    m_copyRevision = ++m_revision;
}

std::int64_t QtClipboard::changeCount() const {
    return m_revision;
}

bool QtClipboard::holdsOwnCopy() const {
    return m_copyRevision == m_revision && ownsClipboard();
}

void QtClipboard::releaseOwnCopy() {
    const ServerGrab grab(m_x11);
    ClipboardService::releaseOwnCopy();
}

QClipboard* QtClipboard::clipboard() const {
    return m_clipboard;
}

bool QtClipboard::ownsClipboard() const {
    if (!m_clipboard || !m_clipboard->ownsClipboard())
        return false;
    return m_x11 == nullptr || ownedByThisClient(m_x11, m_clipboardAtom);
}

std::int64_t QtClipboard::copyRevision() const {
    return m_copyRevision;
}

bool QtClipboard::ownWriteRunning() const {
    return m_ownWriteRunning;
}

void QtClipboard::putOnClipboard(std::unique_ptr<QMimeData> data) {
    m_clipboard->setMimeData(data.release(), QClipboard::Clipboard);
}

void QtClipboard::emptyClipboard() {
    m_clipboard->clear(QClipboard::Clipboard);
}

void QtClipboard::onChanged(QClipboard::Mode mode) {
    if (mode == QClipboard::Selection) {
        withdrawOwnSelection();
        return;
    }
    if (mode != QClipboard::Clipboard || m_ownWriteRunning)
        return;
    const bool owned = ownsClipboard();
    if (m_owned && !owned)
        ++m_revision;
    m_owned = owned;
}

bool QtClipboard::ownsSelection() const {
    if (!m_clipboard || !m_clipboard->ownsSelection())
        return false;
    return m_x11 == nullptr || ownedByThisClient(m_x11, XCB_ATOM_PRIMARY);
}

void QtClipboard::withdrawOwnSelection() {
    // A text field of ours has just put a mouse selection there, inside this
    // same call: nobody can have read it yet. Results are never offered
    // without the password hint and the clearing, so it goes at once.
    if (ownsSelection())
        m_clipboard->clear(QClipboard::Selection);
}

} // namespace lunotar

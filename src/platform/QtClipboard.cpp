#include "platform/QtClipboard.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <xcb/xcb.h>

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
bool ownedByThisClient(xcb_connection_t* connection, xcb_atom_t selection) {
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply != nullptr ? reply->owner : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return owner != XCB_WINDOW_NONE &&
           (owner & ~setup->resource_id_mask) == setup->resource_id_base;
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

QtClipboard::QtClipboard(QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard()) {
    if (!m_clipboard)
        return;
    m_x11 = qtX11Connection();
    if (m_x11 != nullptr)
        m_clipboardAtom = internAtom(m_x11, "CLIPBOARD");
    m_owned = ownsClipboard();
    connect(m_clipboard, &QClipboard::changed, this, &QtClipboard::onChanged);
}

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

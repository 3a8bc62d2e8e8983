#include "clipboard/X11Clipboard.h"

#include "clipboard/ClipboardKeepers.h"
#include "clipboard/CopyMarker.h"
#include "clipboard/XcbRequests.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace lunotar {

namespace {

using xcb::internAtom;
using xcb::selectionOwner;

xcb_connection_t* qtX11Connection() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether two resources (windows) were made by one client: the server gives
// each client a range of ids of its own, under the same mask.
bool sameClient(xcb_connection_t* connection, xcb_window_t one, xcb_window_t other) {
    const std::uint32_t mask = xcb_get_setup(connection)->resource_id_mask;
    return one != XCB_WINDOW_NONE && other != XCB_WINDOW_NONE && (one & ~mask) == (other & ~mask);
}

// Whether `window` was created by this very connection.
bool isOwnWindow(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    return window != XCB_WINDOW_NONE &&
           (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// The process of the client that made `window`, from the X-Resource
// extension; nullopt for a remote client, a server without the extension, or
// a window that is gone.
std::optional<pid_t> clientProcess(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (extension == nullptr || extension->present == 0)
        return std::nullopt;
    xcb_res_client_id_spec_t asked{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(
        connection, xcb_res_query_client_ids(connection, 1, &asked), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    std::optional<pid_t> pid;
    for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply);
         it.rem > 0; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
            it.data->length >= 4)
            pid = static_cast<pid_t>(*xcb_res_client_id_value_value(it.data));
    }
    std::free(reply);
    return pid;
}

} // namespace

struct X11Clipboard::Atoms {
    explicit Atoms(xcb_connection_t* connection)
        : clipboard(internAtom(connection, "CLIPBOARD"))
        , clipboardManager(internAtom(connection, "CLIPBOARD_MANAGER"))
        , targets(internAtom(connection, "TARGETS"))
        , timestamp(internAtom(connection, "TIMESTAMP"))
        , multiple(internAtom(connection, "MULTIPLE"))
        , atomPair(internAtom(connection, "ATOM_PAIR"))
        , utf8(internAtom(connection, "UTF8_STRING"))
        , text(internAtom(connection, "TEXT"))
        , plainUtf8(internAtom(connection, "text/plain;charset=utf-8"))
        , plain(internAtom(connection, "text/plain"))
        , hint(internAtom(connection, "x-kde-passwordManagerHint")) {}

    xcb_atom_t clipboard;
    xcb_atom_t clipboardManager;
    xcb_atom_t targets;
    xcb_atom_t timestamp;
    xcb_atom_t multiple;
    xcb_atom_t atomPair;
    xcb_atom_t utf8;
    xcb_atom_t text;
    xcb_atom_t plainUtf8;
    xcb_atom_t plain;
    xcb_atom_t hint;
};

namespace {

// Whether two connections reach one server: Qt may have been given another
// display (-display) than the one DISPLAY names.
bool sameServer(xcb_connection_t* one, xcb_connection_t* other) {
    const xcb_setup_t* a = xcb_get_setup(one);
    const xcb_setup_t* b = xcb_get_setup(other);
    const xcb_screen_t* rootA = xcb_setup_roots_iterator(a).data;
    const xcb_screen_t* rootB = xcb_setup_roots_iterator(b).data;
    const int vendorLength = xcb_setup_vendor_length(a);
    return a->release_number == b->release_number && a->roots_len == b->roots_len &&
           vendorLength == xcb_setup_vendor_length(b) &&
           std::memcmp(xcb_setup_vendor(a), xcb_setup_vendor(b),
                       static_cast<std::size_t>(vendorLength)) == 0 &&
           rootA != nullptr && rootB != nullptr && rootA->root == rootB->root &&
           rootA->width_in_pixels == rootB->width_in_pixels &&
           rootA->height_in_pixels == rootB->height_in_pixels;
}

} // namespace

// Fresh server times: the time of a change to a window of its own. Its
// connection has nothing else to do, so the wait sees only that event.
class X11Clipboard::ServerClock {
public:
    // Times of the server that `qt` is connected to, or none at all.
    explicit ServerClock(xcb_connection_t* qt)
        : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0 || !sameServer(qt, m_connection))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (screen == nullptr)
            return;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
    }
    ~ServerClock() { xcb_disconnect(m_connection); }
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;
    ServerClock(ServerClock&&) = delete;
    ServerClock& operator=(ServerClock&&) = delete;

    // XCB_CURRENT_TIME when the server cannot be reached.
    xcb_timestamp_t now() {
        if (m_window == XCB_WINDOW_NONE)
            return XCB_CURRENT_TIME;
        // Appending nothing changes nothing, yet the server reports it, with
        // its time.
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_connection);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            const bool ours =
                (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY && notify->window == m_window;
            const xcb_timestamp_t time = notify->time;
            std::free(event);
            if (ours)
                return time;
        }
        return XCB_CURRENT_TIME;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

X11Clipboard::X11Clipboard(QObject* parent)
    : ClipboardService(parent)
    , m_clipboard(QGuiApplication::clipboard()) {
    if (!m_clipboard)
        return;
    m_x11 = qtX11Connection();
    const xcb_screen_t* screen =
        m_x11 != nullptr ? xcb_setup_roots_iterator(xcb_get_setup(m_x11)).data : nullptr;
    if (screen == nullptr) {
        m_clipboard = nullptr;
        m_x11 = nullptr;
        return;
    }
    m_atoms = std::make_unique<Atoms>(m_x11);
    m_clock = std::make_unique<ServerClock>(m_x11);
    m_window = xcb_generate_id(m_x11);
    xcb_create_window(m_x11, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(m_x11);
    qGuiApp->installNativeEventFilter(this);
    // First in line: dataChanged() comes before changed(), and this is the
    // first connection to it.
    connect(m_clipboard, &QClipboard::dataChanged, this, &X11Clipboard::keepChangesFromTextFields);
    connect(m_clipboard, &QClipboard::changed, this, &X11Clipboard::onChanged);
}

X11Clipboard::~X11Clipboard() {
    forget();
    // Once the application is gone, so is Qt's connection, and with it our
    // window and its claim on the clipboard.
    if (m_x11 == nullptr || qGuiApp == nullptr)
        return;
    qGuiApp->removeNativeEventFilter(this);
    // Gives the clipboard up if it is still ours.
    xcb_destroy_window(m_x11, m_window);
    xcb_flush(m_x11);
}

CopyToken X11Clipboard::copy(const QString& text) {
    if (!m_clipboard)
        return {};
    forget();
    // Without a server time (no clock for Qt's display) the copy and its
    // clear go out at the server's current time: the clear could then erase
    // a copy another program makes in the very moment of it.
    const xcb_timestamp_t time = m_clock->now();
    m_text = text.toUtf8();
    const QByteArray marker = CopyMarker::fresh().mimeType().toLatin1();
    m_marker = internAtom(m_x11, marker.constData());
    m_copyTime = time;
    // Ignored by the server if anyone took the clipboard after `time`: then
    // theirs is the newer copy, and ours never was.
    xcb_set_selection_owner(m_x11, m_window, m_atoms->clipboard, time);
    const CopyToken token = m_revision.noteCopy();
    m_revision.observe(ownsClipboard());
    if (!m_revision.isOwned())
        forget();
    noteCopy(token);
    if (!m_revision.isOwned())
        noteSettled(token);
    return token;
}

void X11Clipboard::clear(CopyToken token) {
    if (token != lastCopy())
        return;
    if (holds(token)) {
        // At the time of our copy: if anyone has taken the clipboard since,
        // even in this very moment, the server leaves theirs in place.
        xcb_set_selection_owner(m_x11, XCB_WINDOW_NONE, m_atoms->clipboard, m_copyTime);
        xcb_flush(m_x11);
        forget();
        m_revision.observe(false);
    }
    noteSettled(token);
}

bool X11Clipboard::holds(CopyToken token) const {
    return m_revision.isCurrent(token) && ownsClipboard();
}

bool X11Clipboard::ownsClipboard() const {
    // QClipboard goes with the application, and Qt's connection with it.
    return m_clipboard && m_x11 != nullptr && m_marker != XCB_ATOM_NONE &&
           selectionOwner(m_x11, m_atoms->clipboard) == m_window;
}

void X11Clipboard::lost() {
    forget();
    m_revision.observe(false);
    noteSettled(lastCopy());
}

void X11Clipboard::forget() {
    // The text leaves memory with the copy, not with the process.
    m_text.fill('\0');
    m_text.clear();
    m_marker = XCB_ATOM_NONE;
    m_copyTime = XCB_CURRENT_TIME;
}

namespace {

// One answer to a SelectionRequest: the property it was written to, or None
// for a refusal.
class Answer {
public:
    Answer(xcb_connection_t* connection, xcb_window_t requestor)
        : m_connection(connection)
        , m_requestor(requestor) {}

    xcb_atom_t bytes(xcb_atom_t property, xcb_atom_t type, const QByteArray& data) const {
        // Far beyond any password; larger data would need INCR.
        constexpr qsizetype largest = qsizetype{64} * 1024;
        if (data.size() > largest)
            return XCB_ATOM_NONE;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_requestor, property, type, 8,
                            static_cast<std::uint32_t>(data.size()), data.constData());
        return property;
    }
    xcb_atom_t words(xcb_atom_t property, xcb_atom_t type,
                     const std::vector<std::uint32_t>& data) const {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_requestor, property, type, 32,
                            static_cast<std::uint32_t>(data.size()), data.data());
        return property;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_requestor;
};

} // namespace

bool X11Clipboard::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_x11 == nullptr || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type == XCB_SELECTION_CLEAR) {
        const auto* clear = reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (clear->owner != m_window)
            return false;
        // Our own clear also ends here, and so may an earlier copy's loss
        // that arrives after a new copy: the server's word decides.
        if (m_marker != XCB_ATOM_NONE && !ownsClipboard())
            lost();
        return true;
    }
    if (type != XCB_SELECTION_REQUEST)
        return false;
    const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
    if (request->owner != m_window)
        return false;

    // Obsolete clients name no property: the target stands in for it.
    const xcb_atom_t property =
        request->property != XCB_ATOM_NONE ? request->property : request->target;
    xcb_atom_t written = XCB_ATOM_NONE;
    // A request from before our copy was meant for an earlier owner.
    const bool current = m_marker != XCB_ATOM_NONE && request->selection == m_atoms->clipboard &&
                         (request->time == XCB_CURRENT_TIME || request->time >= m_copyTime);
    if (current) {
        const bool textAllowed = mayHaveText(request->requestor);
        written = convert(request->requestor, request->target, property, textAllowed);
        if (written == XCB_ATOM_NONE && request->target == m_atoms->multiple &&
            request->property != XCB_ATOM_NONE)
            written = convertMultiple(request->requestor, request->property, textAllowed);
    }

    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request->time;
    notify.requestor = request->requestor;
    notify.selection = request->selection;
    notify.target = request->target;
    notify.property = written;
    // An event on the wire is 32 bytes, longer than this struct.
    std::array<char, 32> wire{};
    static_assert(sizeof notify <= sizeof wire);
    std::memcpy(wire.data(), &notify, sizeof notify);
    xcb_send_event(m_x11, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT, wire.data());
    xcb_flush(m_x11);
    return true;
}

bool X11Clipboard::mayHaveText(std::uint32_t requestor) const {
    // Ourselves: a text field of ours pasting.
    if (isOwnWindow(m_x11, requestor))
        return true;
    // The session's clipboard manager, by the freedesktop convention the one
    // that owns CLIPBOARD_MANAGER, takes content over to keep it; it never
    // pastes. Whoever it is (Clipman, GNOME's and MATE's settings daemons),
    // and whether or not its process is known.
    if (sameClient(m_x11, requestor, selectionOwner(m_x11, m_atoms->clipboardManager)))
        return false;
    const std::optional<pid_t> pid = clientProcess(m_x11, requestor);
    if (pid && processIsVisible(*pid))
        return !keeperOfProcess(*pid).has_value();
    // The process is not known: a remote client (ssh -X), a server without
    // X-Resource, or a process outside the PID namespace we can see (we run
    // in a sandbox). It is served as any application: refusing would break
    // every paste there, and the histories of the table run on the user's
    // own machine, where their process is known.
    return true;
}

std::uint32_t X11Clipboard::convert(std::uint32_t requestor, std::uint32_t target,
                                    std::uint32_t property, bool textAllowed) const {
    const Atoms& atoms = *m_atoms;
    const Answer answer(m_x11, requestor);
    if (target == atoms.targets) {
        std::vector<std::uint32_t> types{atoms.targets, atoms.timestamp, atoms.multiple,
                                         atoms.utf8,    atoms.plainUtf8, atoms.plain,
                                         atoms.text,    XCB_ATOM_STRING, atoms.hint};
        // Histories that put a copy back (Qlipper, Clipman) offer again the
        // types they saw: our marker would then name their copy as ours.
        if (textAllowed)
            types.push_back(m_marker);
        return answer.words(property, XCB_ATOM_ATOM, types);
    }
    if (target == atoms.timestamp)
        return answer.words(property, XCB_ATOM_INTEGER, {m_copyTime});
    if (target == atoms.hint)
        return answer.bytes(property, atoms.hint, QByteArrayLiteral("secret"));
    if (!textAllowed)
        return XCB_ATOM_NONE;
    if (target == m_marker)
        return answer.bytes(property, m_marker, QByteArrayLiteral("1"));
    if (target == atoms.utf8 || target == atoms.text)
        return answer.bytes(property, atoms.utf8, m_text);
    // Qt and GTK read text/plain as UTF-8 too.
    if (target == atoms.plainUtf8 || target == atoms.plain)
        return answer.bytes(property, target, m_text);
    if (target == XCB_ATOM_STRING) {
        // Latin-1, as the type says; a text that has no Latin-1 form (an
        // emoji separator) is not offered as STRING.
        const QString text = QString::fromUtf8(m_text);
        const QByteArray latin1 = text.toLatin1();
        if (QString::fromLatin1(latin1) != text)
            return XCB_ATOM_NONE;
        return answer.bytes(property, XCB_ATOM_STRING, latin1);
    }
    return XCB_ATOM_NONE;
}

std::uint32_t X11Clipboard::convertMultiple(std::uint32_t requestor, std::uint32_t property,
                                            bool textAllowed) const {
    // The requestor's property lists pairs of (target, property); each pair
    // that cannot be converted gets None as its property.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_x11, xcb_get_property(m_x11, 0, requestor, property, m_atoms->atomPair, 0, 1024),
        nullptr);
    std::vector<std::uint32_t> pairs;
    if (reply != nullptr && reply->format == 32) {
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        pairs.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    if (pairs.size() < 2)
        return XCB_ATOM_NONE;
    for (std::size_t index = 0; index + 1 < pairs.size(); index += 2) {
        if (pairs[index] == m_atoms->multiple ||
            convert(requestor, pairs[index], pairs[index + 1], textAllowed) == XCB_ATOM_NONE)
            pairs[index + 1] = XCB_ATOM_NONE;
    }
    return Answer(m_x11, requestor).words(property, m_atoms->atomPair, pairs);
}

void X11Clipboard::keepChangesFromTextFields() {
    // Takes every later receiver of this very emission off the signal, and
    // comes first again next time.
    disconnect(m_clipboard, &QClipboard::dataChanged, nullptr, nullptr);
    connect(m_clipboard, &QClipboard::dataChanged, this, &X11Clipboard::keepChangesFromTextFields);
}

void X11Clipboard::onChanged(QClipboard::Mode mode) {
    if (mode == QClipboard::Selection)
        withdrawOwnSelection();
}

void X11Clipboard::withdrawOwnSelection() {
    // A text field of ours has just put a mouse selection there, inside this
    // same call: nobody can have read it yet. Results are never offered
    // without the password hint and the clearing, so it goes at once.
    if (m_clipboard->ownsSelection() && isOwnWindow(m_x11, selectionOwner(m_x11, XCB_ATOM_PRIMARY)))
        m_clipboard->clear(QClipboard::Selection);
}

} // namespace lunotar

#include "clipboard/XwaylandRoute.h"

#include "clipboard/XcbRequests.h"
#include "platform/Scheduler.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace lunotar {

namespace {

using Clock = std::chrono::steady_clock;

// Mutter answers TARGETS for a Wayland owner itself, at once; an owner that
// does not answer within this is not the one our window gave the clipboard to.
constexpr std::chrono::milliseconds answerLimit{1000};
// How long our empty selection stays in place at most: Mutter asks for its
// types and only then makes it the clipboard's owner; an owner gone before
// that leaves ours in place. It goes as soon as Mutter has withdrawn our
// Wayland source (about 40 ms here, longer on a busy machine).
constexpr std::chrono::milliseconds handOverLimit{2000};
// At an exit, how long our selection stays after Mutter had its types.
constexpr std::chrono::milliseconds exitSettle{200};

class XConnection {
public:
    XConnection()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        // A server may announce no screen at all; there is no root to make
        // our window on then.
        const xcb_screen_t* screen = xcb::firstScreen(m_connection);
        if (screen == nullptr)
            return;
        m_usable = true;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        m_clipboard = xcb::internAtom(m_connection, "CLIPBOARD");
        m_targets = xcb::internAtom(m_connection, "TARGETS");
    }
    ~XConnection() { xcb_disconnect(m_connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool usable() const { return m_usable; }

    // A server time of now: the time of a change to our own window.
    xcb_timestamp_t now() {
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_targets, XCB_ATOM_ATOM,
                            32, 0, nullptr);
        xcb_flush(m_connection);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        waitFor(answerLimit, [&](xcb_generic_event_t* event) {
            if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
                return false;
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            return true;
        });
        return time;
    }

    // Whether the clipboard's TARGETS, asked at `time`, list the type
    // `name`. Compared by name: interning our marker's name would leave a new
    // atom on the server for each copy.
    bool offers(const QByteArray& name, xcb_timestamp_t time) {
        xcb_convert_selection(m_connection, m_window, m_clipboard, m_targets, m_targets, time);
        xcb_flush(m_connection);
        bool answered = false;
        waitFor(answerLimit, [&](xcb_generic_event_t* event) {
            if ((event->response_type & ~0x80) != XCB_SELECTION_NOTIFY)
                return false;
            answered = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property != 0;
            return true;
        });
        if (!answered)
            return false;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_targets, XCB_ATOM_ATOM, 0, 4096),
            nullptr);
        std::vector<xcb_get_atom_name_cookie_t> names;
        if (reply != nullptr && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int index = 0; index < count; ++index)
                names.push_back(xcb_get_atom_name(m_connection, atoms[index]));
        }
        std::free(reply);
        bool found = false;
        for (const xcb_get_atom_name_cookie_t cookie : names) {
            xcb_get_atom_name_reply_t* atomName =
                xcb_get_atom_name_reply(m_connection, cookie, nullptr);
            if (atomName != nullptr)
                found = found || QByteArray(xcb_get_atom_name_name(atomName),
                                            xcb_get_atom_name_name_length(atomName)) == name;
            std::free(atomName);
        }
        return found;
    }

    // Takes the clipboard at `time` with our window, which offers no type,
    // unless anyone changed it after `time`; returns whether it did.
    bool takeEmpty(xcb_timestamp_t time) {
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, time);
        return xcb::selectionOwner(m_connection, m_clipboard) == m_window;
    }

    int descriptor() const { return xcb_get_file_descriptor(m_connection); }

    // Answers the requests for our selection that have arrived.
    void serve() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            std::free(event);
        }
    }

    // Answers requests until `limit` has passed, or `settle` after the
    // answer to the question for the types (Mutter makes our selection the
    // owner right after it; nothing else shows it on this connection).
    void serveFor(std::chrono::milliseconds limit, std::chrono::milliseconds settle) {
        const Clock::time_point end = Clock::now() + limit;
        waitFor(limit, [this, settle](xcb_generic_event_t* event) {
            if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
            return m_typesAnswered;
        });
        if (m_typesAnswered)
            waitFor(std::min(settle, std::chrono::duration_cast<std::chrono::milliseconds>(
                                         end - Clock::now())),
                    [this](xcb_generic_event_t* event) {
                        if ((event->response_type & ~0x80) == XCB_SELECTION_REQUEST)
                            answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                        return false;
                    });
    }

private:
    // Answers a request for our selection: TARGETS lists only TARGETS, any
    // other type is refused.
    void answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        const bool targets = request.target == m_targets && request.property != XCB_ATOM_NONE;
        m_typesAnswered = m_typesAnswered || targets;
        if (targets) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                request.property, XCB_ATOM_ATOM, 32, 1, &m_targets);
            notify.property = request.property;
        }
        char wire[32] = {};
        static_assert(sizeof notify <= sizeof wire);
        std::memcpy(wire, &notify, sizeof notify);
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, wire);
        xcb_flush(m_connection);
    }

    // Hands each event to `done` until it returns true or `limit` has passed.
    template <class Done>
    void waitFor(std::chrono::milliseconds limit, Done done) {
        const Clock::time_point end = Clock::now() + limit;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool finished = done(event);
                std::free(event);
                if (finished)
                    return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(m_connection) != 0)
                return;
            pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(left.count()));
        }
    }

    xcb_connection_t* m_connection;
    bool m_usable = false;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    bool m_typesAnswered = false;
};

} // namespace

// Our empty selection while Mutter takes it over. It ends when the hand-over
// time is up (end(), from the scheduler), when Mutter has withdrawn our
// Wayland source, or at once for an exit (finish()).
class XwaylandRoute::HandOver {
public:
    explicit HandOver(std::unique_ptr<XConnection> x11)
        : m_x11(std::move(x11))
        , m_requests(std::make_unique<QSocketNotifier>(m_x11->descriptor(), QSocketNotifier::Read))
        , m_end(Clock::now() + handOverLimit) {
        QObject::connect(m_requests.get(), &QSocketNotifier::activated, [this] { m_x11->serve(); });
        // Mutter's question may already have been read into xcb's queue with
        // the last reply, and then the socket never wakes the notifier.
        m_x11->serve();
    }

    // Our selection goes with the connection.
    void end() {
        m_requests.reset();
        m_x11.reset();
    }
    // Serves the rest of the hand-over at once, for an exit.
    void finish() {
        if (!m_x11)
            return;
        m_requests.reset();
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now());
        m_x11->serveFor(std::max(left, std::chrono::milliseconds{0}), exitSettle);
        end();
    }

private:
    std::unique_ptr<XConnection> m_x11;
    std::unique_ptr<QSocketNotifier> m_requests;
    Clock::time_point m_end;
};

XwaylandRoute::XwaylandRoute(Scheduler& scheduler)
    : m_scheduler(scheduler) {}

XwaylandRoute::~XwaylandRoute() {
    finish();
}

std::unique_ptr<ClearRoute> XwaylandRoute::find(Scheduler& scheduler) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    return std::unique_ptr<ClearRoute>(new XwaylandRoute(scheduler));
}

ClearRoute::MarkerLook XwaylandRoute::markerLook() const {
    return [](const CopyMarker& marker) {
        XConnection x11;
        if (!x11.usable())
            return false;
        return x11.offers(marker.mimeType().toLatin1(), x11.now());
    };
}

ClearRoute::Result XwaylandRoute::clear(const CopyMarker& marker) {
    auto connection = std::make_unique<XConnection>();
    XConnection& x11 = *connection;
    if (!x11.usable())
        return Result::unreachable;
    // The time is taken before the look at the types: a copy of anyone made
    // after the look has a later time, and the take below then does nothing.
    const xcb_timestamp_t time = x11.now();
    if (time == XCB_CURRENT_TIME || !x11.offers(marker.mimeType().toLatin1(), time))
        return Result::notOffered;
    if (!x11.takeEmpty(time))
        return Result::notOffered;
    // The event loop serves Mutter's questions meanwhile; the next clear, the
    // next look or finish() ends it.
    finish();
    m_handOver = std::make_shared<HandOver>(std::move(connection));
    // The task holds the hand-over weakly: once the route has let it go, or
    // is gone itself, it has nothing to end.
    m_scheduler.schedule(handOverLimit, [weak = std::weak_ptr<HandOver>(m_handOver)] {
        if (const std::shared_ptr<HandOver> handOver = weak.lock())
            handOver->end();
    });
    return Result::cleared;
}

void XwaylandRoute::release() {
    m_handOver.reset();
}

void XwaylandRoute::finish() {
    if (!m_handOver)
        return;
    m_handOver->finish();
    m_handOver.reset();
}

} // namespace lunotar

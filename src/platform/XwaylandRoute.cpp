#include "platform/XwaylandRoute.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace lunotar {

namespace {

using Clock = std::chrono::steady_clock;

// Mutter answers TARGETS for a Wayland owner itself, at once; an owner that
// does not answer within this is not the one our window gave the clipboard to.
constexpr std::chrono::milliseconds answerLimit{1000};
// How long our empty selection waits for Mutter to ask for its types.
constexpr std::chrono::milliseconds takeOverLimit{500};

class XConnection {
public:
    XConnection()
        : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection) != 0)
            return;
        m_usable = true;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        m_clipboard = atom("CLIPBOARD", false);
        m_targets = atom("TARGETS", false);
    }
    ~XConnection() { xcb_disconnect(m_connection); }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool usable() const { return m_usable; }

    // The atom of `name`; XCB_ATOM_NONE for a name the server does not know
    // yet when `onlyIfExists` (nobody can offer a type of that name).
    xcb_atom_t atom(const char* name, bool onlyIfExists) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, onlyIfExists ? 1 : 0,
                            static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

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

    // Whether the clipboard's TARGETS, asked at `time`, list `type`.
    bool offers(xcb_atom_t type, xcb_timestamp_t time) {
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
        bool found = false;
        if (reply != nullptr && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int index = 0; index < count && !found; ++index)
                found = atoms[index] == type;
        }
        std::free(reply);
        return found;
    }

    // Takes the clipboard at `time` with our window, which offers no type,
    // unless anyone changed it after `time`; answers the compositor's
    // question for the types, and returns whether the take happened.
    bool takeEmpty(xcb_timestamp_t time) {
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, time);
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        const bool taken = reply != nullptr && reply->owner == m_window;
        std::free(reply);
        if (!taken)
            return false;
        waitFor(takeOverLimit, [&](xcb_generic_event_t* event) {
            if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST)
                return false;
            return answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
        });
        return true;
    }

private:
    // Answers a request for our selection: TARGETS lists only TARGETS, any
    // other type is refused. Returns whether it was the TARGETS question.
    bool answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        const bool targets = request.target == m_targets && request.property != XCB_ATOM_NONE;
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
        return targets;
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
};

} // namespace

std::unique_ptr<ClearRoute> XwaylandRoute::find() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    return std::unique_ptr<ClearRoute>(new XwaylandRoute);
}

bool XwaylandRoute::sees(const CopyMarker& marker) {
    XConnection x11;
    if (!x11.usable())
        return false;
    const xcb_atom_t type = x11.atom(marker.mimeType().toLatin1().constData(), true);
    return type != XCB_ATOM_NONE && x11.offers(type, x11.now());
}

ClearRoute::Result XwaylandRoute::clear(const CopyMarker& marker) {
    XConnection x11;
    if (!x11.usable())
        return Result::unreachable;
    const xcb_atom_t type = x11.atom(marker.mimeType().toLatin1().constData(), true);
    // The time is taken before the look at the types: a copy of anyone made
    // after the look has a later time, and the take below then does nothing.
    const xcb_timestamp_t time = x11.now();
    if (type == XCB_ATOM_NONE || time == XCB_CURRENT_TIME || !x11.offers(type, time))
        return Result::notOffered;
    return x11.takeEmpty(time) ? Result::cleared : Result::notOffered;
}

} // namespace lunotar

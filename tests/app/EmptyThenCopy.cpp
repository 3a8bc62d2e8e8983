// Another program that copies the way Lunotar itself does: it first empties the
// clipboard (owner None) and then takes it with its own text. That sequence
// arrives at the previous owner as "owner None, then a new owner", which is
// what a copy without the emptying (xclip) never shows.
//
// Usage: lunotar_empty_then_copy TEXT
// Prints "copied" once it owns CLIPBOARD, serves TEXT (UTF8_STRING, STRING,
// TEXT, text/plain;charset=utf-8) and runs until killed or until it loses the
// clipboard (then it prints "lost" and exits with 0).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Event = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

class Copier {
public:
    Copier(xcb_connection_t* connection, std::string text)
        : m_connection(connection)
        , m_text(std::move(text))
        , m_clipboard(internAtom(connection, "CLIPBOARD"))
        , m_targets(internAtom(connection, "TARGETS")) {
        for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"})
            m_textTargets.push_back(internAtom(connection, name));
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        m_window = xcb_generate_id(connection);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
    }

    bool copy() {
        // Two separate changes, each with a fresh server time, as two calls
        // of a toolkit would make them. The pause between them lets the
        // previous owner see the clipboard without an owner first, as it
        // does when the copier takes a moment to build its content.
        xcb_set_selection_owner(m_connection, XCB_WINDOW_NONE, m_clipboard, serverTime());
        xcb_flush(m_connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_ownershipTime = serverTime();
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, m_ownershipTime);
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr),
            &std::free);
        return owner && owner->owner == m_window;
    }

    int serve() {
        while (auto* raw = xcb_wait_for_event(m_connection)) {
            const Event event(raw, &std::free);
            switch (event->response_type & ~0x80) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(raw));
                break;
            case XCB_SELECTION_CLEAR:
                std::cout << "lost\n" << std::flush;
                return 0;
            default:
                break;
            }
            xcb_flush(m_connection);
        }
        return 1; // connection lost
    }

private:
    // Selection ownership wants a real server time: a property change on our
    // own window reports one.
    xcb_timestamp_t serverTime() {
        const xcb_atom_t property = internAtom(m_connection, "_LUNOTAR_TIME");
        xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, property, XCB_ATOM_STRING,
                            8, 0, nullptr);
        xcb_flush(m_connection);
        while (auto* raw = xcb_wait_for_event(m_connection)) {
            const Event event(raw, &std::free);
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                return reinterpret_cast<xcb_property_notify_event_t*>(raw)->time;
        }
        return XCB_CURRENT_TIME;
    }

    void answer(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property =
            request.property == XCB_ATOM_NONE ? request.target : request.property;
        xcb_atom_t answered = XCB_ATOM_NONE;
        if (request.selection == m_clipboard &&
            (request.time == XCB_CURRENT_TIME || request.time >= m_ownershipTime)) {
            if (request.target == m_targets) {
                std::vector<xcb_atom_t> targets{m_targets};
                targets.insert(targets.end(), m_textTargets.begin(), m_textTargets.end());
                xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                    property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(targets.size()), targets.data());
                answered = property;
            } else {
                for (xcb_atom_t target : m_textTargets) {
                    if (request.target != target)
                        continue;
                    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor,
                                        property, target, 8,
                                        static_cast<std::uint32_t>(m_text.size()), m_text.data());
                    answered = property;
                }
            }
        }
        xcb_selection_notify_event_t reply{};
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.property = answered;
        reply.time = request.time;
        xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&reply));
    }

    xcb_connection_t* m_connection;
    std::string m_text;
    xcb_atom_t m_clipboard;
    xcb_atom_t m_targets;
    std::vector<xcb_atom_t> m_textTargets;
    xcb_window_t m_window = 0;
    xcb_timestamp_t m_ownershipTime = XCB_CURRENT_TIME;
};

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " TEXT\n";
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::cerr << "cannot connect to the X server\n";
        return 1;
    }
    Copier copier(connection, argv[1]);
    if (!copier.copy()) {
        std::cerr << "could not take the clipboard\n";
        xcb_disconnect(connection);
        return 1;
    }
    std::cout << "copied\n" << std::flush;
    const int status = copier.serve();
    xcb_disconnect(connection);
    return status;
}

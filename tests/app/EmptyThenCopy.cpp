// Another program that copies the way Lunotar itself does: it first empties the
// clipboard (owner None) and then takes it with its own text. That sequence
// arrives at the previous owner as "owner None, then a new owner", which is
// what a copy without the emptying (xclip) never shows.
//
// Usage: lunotar_empty_then_copy TEXT
// Prints "copied" once it owns CLIPBOARD, serves TEXT (UTF8_STRING, STRING,
// TEXT, text/plain;charset=utf-8) and runs until killed or until it loses the
// clipboard (then it prints "lost" and exits with 0).

#include "XcbTools.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

namespace {

class Copier {
public:
    Copier(xcb_connection_t* connection, std::string text)
        : m_connection(connection)
        , m_text(std::move(text))
        , m_clipboard(internAtom(connection, "CLIPBOARD"))
        , m_targets(internAtom(connection, "TARGETS")) {
        for (const char* name : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"})
            m_textTargets.push_back(internAtom(connection, name));
        m_window = createHelperWindow(connection, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }

    bool copy() {
        if (m_window == XCB_NONE)
            return false;
        // Two separate changes, each with a fresh server time, as two calls
        // of a toolkit would make them. The pause between them lets the
        // previous owner see the clipboard without an owner first, as it
        // does when the copier takes a moment to build its content.
        xcb_set_selection_owner(m_connection, XCB_WINDOW_NONE, m_clipboard, serverTime());
        xcb_flush(m_connection);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        m_ownershipTime = serverTime();
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, m_ownershipTime);
        return selectionOwner(m_connection, m_clipboard) == m_window;
    }

    int serve() {
        while (const Event event{xcb_wait_for_event(m_connection)}) {
            switch (eventType(*event)) {
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<const xcb_selection_request_event_t*>(event.get()));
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
    xcb_timestamp_t serverTime() {
        return lunotar::xcbtools::serverTime(m_connection, m_window,
                                             internAtom(m_connection, "_LUNOTAR_TIME"));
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
        notifyRequestor(m_connection, request, answered);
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
    const Connection display = connectToDisplay();
    if (!display)
        return 1;
    xcb_connection_t* connection = display.get();
    Copier copier(connection, argv[1]);
    if (!copier.copy()) {
        std::cerr << "could not take the clipboard\n";
        return 1;
    }
    std::cout << "copied\n" << std::flush;
    const int status = copier.serve();
    return status;
}

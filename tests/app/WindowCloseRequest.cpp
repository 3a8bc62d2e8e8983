// Asks a window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW message under WM_PROTOCOLS. (xdotool can only destroy a
// window or kill its client, which is not a close.)
//
// Usage: lunotar_window_close_request WINDOW_ID   (decimal, or hex with 0x)

#include "XcbTools.h"

#include <cstdlib>
#include <iostream>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " WINDOW_ID\n";
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::cerr << "not a window id: " << argv[1] << '\n';
        return 2;
    }
    const Connection display = connectToDisplay();
    if (!display)
        return 2;
    xcb_connection_t* connection = display.get();

    const xcb_client_message_event_t message =
        clientMessage(static_cast<xcb_window_t>(window), internAtom(connection, "WM_PROTOCOLS"),
                      internAtom(connection, "WM_DELETE_WINDOW"), XCB_CURRENT_TIME, 0);
    const xcb_void_cookie_t sent =
        xcb_send_event_checked(connection, 0, message.window, XCB_EVENT_MASK_NO_EVENT,
                               reinterpret_cast<const char*>(&message));
    const auto error = adopt(xcb_request_check(connection, sent));
    if (error) {
        std::cerr << "the X server refused the message (error " << int(error->error_code) << ")\n";
        return 1;
    }
    return 0;
}

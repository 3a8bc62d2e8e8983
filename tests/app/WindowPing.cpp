// Asks a window whether its program answers, as a window manager does with
// _NET_WM_PING, and prints how long each answer took: "pong MS", or "none"
// when none came within the limit. Usage: WINDOW COUNT INTERVAL_MS LIMIT_MS.
// Needs no window manager: the answer goes to the root window, where this
// program listens for it.

#include "XcbTools.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <thread>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the answer carrying `cookie`; returns its latency, or a negative
// value when none came within `limit`.
double awaitPong(xcb_connection_t* connection, xcb_window_t window, std::uint32_t cookie,
                 Clock::time_point sent, std::chrono::milliseconds limit) {
    const Clock::time_point end = sent + limit;
    for (;;) {
        while (const Event event{xcb_poll_for_event(connection)}) {
            bool pong = false;
            if (eventType(*event) == XCB_CLIENT_MESSAGE) {
                const auto* message =
                    reinterpret_cast<const xcb_client_message_event_t*>(event.get());
                pong = message->data.data32[1] == cookie && message->data.data32[2] == window;
            }
            if (pong)
                return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            return -1;
        pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&descriptor, 1, static_cast<int>(left.count()));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fputs("usage: lunotar_window_ping WINDOW COUNT INTERVAL_MS LIMIT_MS\n", stderr);
        return 2;
    }
    const auto window = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    const int count = std::atoi(argv[2]);
    const std::chrono::milliseconds interval{std::atoi(argv[3])};
    const std::chrono::milliseconds limit{std::atoi(argv[4])};
    const Connection display = connectToDisplay();
    if (!display)
        return 1;
    xcb_connection_t* connection = display.get();
    const xcb_screen_t* screen = firstScreen(connection);
    if (screen == nullptr) {
        std::fputs("no X screen\n", stderr);
        return 1;
    }
    // Qt sends its answer to the root window for StructureNotify and
    // SubstructureRedirect listeners; the latter is the window manager's alone.
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = internAtom(connection, "_NET_WM_PING");

    for (int index = 0; index < count; ++index) {
        const auto cookie = static_cast<std::uint32_t>(index + 1);
        const xcb_client_message_event_t message =
            clientMessage(window, protocols, ping, cookie, window);
        const Clock::time_point sent = Clock::now();
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
        const double latency = awaitPong(connection, window, cookie, sent, limit);
        if (latency < 0)
            std::puts("none");
        else
            std::printf("pong %.1f\n", latency);
        std::fflush(stdout);
        std::this_thread::sleep_for(interval);
    }
    return 0;
}

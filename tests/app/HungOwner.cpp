// A program that takes the clipboard and then never answers, as a hung or
// stopped program does (one at a breakpoint, a frozen cgroup): it never reads
// its connection again. Prints "owner" once the clipboard is its own.

#include "XcbTools.h"

#include <cstdio>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

int main() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("no X display\n", stderr);
        return 1;
    }
    const xcb_window_t window = createHelperWindow(connection, 0);
    const xcb_atom_t clipboard = internAtom(connection, "CLIPBOARD");
    if (window == XCB_NONE || clipboard == XCB_ATOM_NONE)
        return 1;
    xcb_set_selection_owner(connection, window, clipboard, XCB_CURRENT_TIME);
    if (selectionOwner(connection, clipboard) != window)
        return 1;
    std::puts("owner");
    std::fflush(stdout);
    for (;;)
        pause();
}

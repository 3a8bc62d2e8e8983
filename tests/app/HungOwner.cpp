// A program that takes the clipboard and then never answers, as a hung or
// stopped program does (one at a breakpoint, a frozen cgroup): it never reads
// its connection again. Prints "owner" once the clipboard is its own.

#include "XcbTools.h"

#include <cstdio>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace lunotar::xcbtools;

int main() {
    const Connection display = connectToDisplay();
    if (!display)
        return 1;
    xcb_connection_t* connection = display.get();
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

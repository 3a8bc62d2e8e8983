/*
 * Opens an X display, makes a small window on it and builds or sends the events of a selection
 * exchange. The connection from connectToDisplay goes into the other calls, and a
 * createHelperWindow window can serve serverTime if its events include property changes. Only
 * serverTime flushes; the window request and the reply of notifyRequestor otherwise wait in xcb's
 * buffer until something sends it.
 */
#include "XcbTools.h"

#include <cstdio>

namespace lunotar::xcbtools {

Connection connectToDisplay() {
    Connection connection{xcb_connect(nullptr, nullptr)};
    // xcb_connect hands back an object even on failure, so the error is asked for separately;
    // returning null still lets Connection disconnect that object.
    if (xcb_connection_has_error(connection.get()) != 0) {
        std::fputs("cannot connect to the X server (DISPLAY)\n", stderr);
        return nullptr;
    }
    return connection;
}

const xcb_screen_t* firstScreen(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (setup == nullptr)
        return nullptr;
    // The iterator points into setup data owned by the connection, so the screen must not be freed
    // or used after disconnecting.
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data : nullptr;
}

xcb_window_t createHelperWindow(xcb_connection_t* connection, std::uint32_t events) {
    const xcb_screen_t* screen = firstScreen(connection);
    if (screen == nullptr)
        return XCB_NONE;
    const xcb_window_t window = xcb_generate_id(connection);
    // An input-only window must have border width 0 and a depth of 0, which XCB_COPY_FROM_PARENT
    // gives. The value list holds one entry per mask bit, hence none when `events` is 0.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      events != 0 ? XCB_CW_EVENT_MASK : 0, events != 0 ? &events : nullptr);
    return window;
}

xcb_timestamp_t serverTime(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    // Appending zero bytes leaves the property's content alone but still raises a PropertyNotify.
    // If the property already exists, it must be a STRING of format 8, because an append has to
    // match.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    // Without the flush the request could stay buffered while the loop below waits for its event.
    xcb_flush(connection);
    // A null event means the connection broke; the loop then ends and the caller gets
    // XCB_CURRENT_TIME.
    while (const Event event{xcb_wait_for_event(connection)}) {
        if (eventType(*event) == XCB_PROPERTY_NOTIFY)
            return reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->time;
    }
    return XCB_CURRENT_TIME;
}

xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t first,
                                         std::uint32_t second, std::uint32_t third) {
    // Zeroing leaves data32[3] and data32[4] at 0, as the format carries five values and callers
    // give three.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = second;
    message.data.data32[2] = third;
    return message;
}

void notifyRequestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                     xcb_atom_t property) {
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    // The request's own fields go back unchanged so that the requestor can match the answer to its
    // conversion.
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&reply));
}

} // namespace lunotar::xcbtools

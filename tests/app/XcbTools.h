#pragma once

// What the X11 helper programs of the tests all do with plain xcb: replies
// that free themselves, a window of their own, a server time, and the few
// events they send. Atoms and selection owners come from the clipboard's own
// requests, so that no copy of them drifts from the program's.

#include "clipboard/XcbRequests.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace lunotar::xcbtools {

using xcb::internAtom;
using xcb::selectionOwner;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

// A reply or an event from xcb, which the caller must free.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;
using Event = Reply<xcb_generic_event_t>;

template <typename T>
Reply<T> adopt(T* reply) {
    return Reply<T>(reply);
}

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A connection to $DISPLAY; null, with a line on stderr, when there is none.
Connection connectToDisplay();

// The event's type without the bit that marks one sent by another client.
inline std::uint8_t eventType(const xcb_generic_event_t& event) {
    return event.response_type & 0x7F;
}

// The display's first screen; null when the server lists none.
const xcb_screen_t* firstScreen(xcb_connection_t* connection);

// A 1×1 input-only window on the first screen that reports `events`; XCB_NONE
// when the server lists no screen.
xcb_window_t createHelperWindow(xcb_connection_t* connection, std::uint32_t events);

// A server time, which selection ownership wants rather than CurrentTime: an
// empty append to `property` on `window`, which must report property changes,
// comes back with one. Events that arrive before it are dropped.
xcb_timestamp_t serverTime(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// A 32-bit client message of `type` to `window` with data[0..2].
xcb_client_message_event_t clientMessage(xcb_window_t window, xcb_atom_t type, std::uint32_t first,
                                         std::uint32_t second, std::uint32_t third);

// Tells the requestor of a conversion where its answer is: `property`, or
// XCB_ATOM_NONE for a refusal.
void notifyRequestor(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                     xcb_atom_t property);

} // namespace lunotar::xcbtools

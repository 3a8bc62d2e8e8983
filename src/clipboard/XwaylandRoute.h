#pragma once

#include "clipboard/ClearRoute.h"

#include <memory>

namespace lunotar {

class Scheduler;

// Clears through the session's Xwayland, from an X connection of our own,
// opened only for the clear (GNOME Shell starts Xwayland when the first X
// client connects). Mutter lets an X11 client take the clipboard without the
// focus, and Wayland clients then see that selection; a selection taken by a
// window that offers no type and then goes away leaves the clipboard empty.
// Through Xwayland, the clipboard's TARGETS list the types of the Wayland
// owner's offer, our marker among them. wlroots refuses such writes from
// unfocused X clients; weston's and KWin's behaviour is not relied on: they
// get data-control or nothing.
//
// Mutter makes our empty selection the clipboard's owner only after it has
// asked for its types, so the selection stays in place after a clear, served
// by the event loop, until Mutter has withdrawn our Wayland source (release())
// or two seconds have passed; finish() serves the rest at once, for an exit.
// Once our X selection goes, Mutter finds no owner and no saved text: the
// clipboard is empty.
//
// The X connection needs no file: only the display's socket and the
// authority file that DISPLAY and XAUTHORITY name.
class XwaylandRoute final : public ClearRoute {
public:
    // A route when DISPLAY names an X display; whether it is the session's
    // Xwayland shows only in a look and a clear. `scheduler` ends each
    // hand-over in time and must outlive the route.
    static std::unique_ptr<ClearRoute> find(Scheduler& scheduler);

    ~XwaylandRoute() override;
    XwaylandRoute(const XwaylandRoute&) = delete;
    XwaylandRoute& operator=(const XwaylandRoute&) = delete;
    XwaylandRoute(XwaylandRoute&&) = delete;
    XwaylandRoute& operator=(XwaylandRoute&&) = delete;

    MarkerLook markerLook() const override;
    Result clear(const CopyMarker& marker) override;
    void finish() override;
    void release() override;

private:
    class HandOver;

    explicit XwaylandRoute(Scheduler& scheduler);

    Scheduler& m_scheduler;
    std::shared_ptr<HandOver> m_handOver;
};

} // namespace lunotar

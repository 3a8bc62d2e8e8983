#pragma once

#include "clipboard/ClearRoute.h"

#include <memory>

namespace lunotar {

// Clears through the data-control protocol, made for clipboard managers:
// a client reads the selection's types and replaces or empties it without
// the focus. The staged ext-data-control-v1 where the compositor offers it
// (KWin 6.5 offers only that one), the older wlr-data-control-unstable-v1
// otherwise (KWin 5.27 and 6.3, sway). GNOME offers neither, and compositors
// hide both from sandboxed clients.
class DataControlRoute final : public ClearRoute {
public:
    // A route when the compositor of WAYLAND_DISPLAY offers either protocol
    // to us now, none otherwise.
    static std::unique_ptr<ClearRoute> find();

    MarkerLook markerLook() const override;
    Result clear(const CopyMarker& marker) override;
    TakeOverCheck takeOverCheck() const override;

private:
    DataControlRoute() = default;
};

} // namespace lunotar

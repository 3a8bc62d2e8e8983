#pragma once

#include "clipboard/CopyMarker.h"

namespace lunotar {

// A way to empty the clipboard of a Wayland session without the keyboard
// focus, from a connection of its own, opened for each use and closed again.
// It sees the current selection's types, so it acts only while the selection
// carries our copy's marker: another program's later copy is left alone.
class ClearRoute {
public:
    enum class Result {
        // The selection carried the marker and is empty now.
        cleared,
        // The selection does not carry the marker: it is not our copy, or
        // this route does not see the selection our window gave.
        notOffered,
        // Nothing to connect to, or the compositor offers no such way.
        unreachable,
    };

    ClearRoute() = default;
    virtual ~ClearRoute() = default;
    ClearRoute(const ClearRoute&) = delete;
    ClearRoute& operator=(const ClearRoute&) = delete;
    ClearRoute(ClearRoute&&) = delete;
    ClearRoute& operator=(ClearRoute&&) = delete;

    // Whether the selection carries `marker`, seen from here.
    virtual bool isMarkerOffered(const CopyMarker& marker) = 0;
    virtual Result clear(const CopyMarker& marker) = 0;
    // Completes what a clear left to the event loop, before an exit.
    virtual void finish() {}
    // The compositor has withdrawn our source after a clear: whatever the
    // route still holds for the hand-over can go at once.
    virtual void release() {}
};

} // namespace lunotar

#pragma once

#include "clipboard/CopyMarker.h"

#include <QByteArray>
#include <chrono>
#include <functional>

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

    // Answers whether the selection carries a marker, seen from here. It
    // opens a connection of its own and may wait for the display, so it runs
    // off the GUI thread; it shares nothing with the route, which may be gone
    // by the time it returns.
    using MarkerLook = std::function<bool(const CopyMarker& marker)>;
    virtual MarkerLook markerLook() const = 0;

    // Where the route can read the selection (data-control): empties the
    // selection if its text is the one whose SHA-256 digest is `digest`,
    // reading for no longer than `limit`, and says whether it did. Runs off
    // the GUI thread, like a look. Empty where the route cannot read.
    using TakeOverCheck =
        std::function<bool(const QByteArray& digest, std::chrono::milliseconds limit)>;
    virtual TakeOverCheck takeOverCheck() const { return {}; }

    virtual Result clear(const CopyMarker& marker) = 0;
    // Completes what a clear left to the event loop, before an exit.
    virtual void finish() {}
    // The compositor has withdrawn our source after a clear: whatever the
    // route still holds for the hand-over can go at once.
    virtual void release() {}
};

} // namespace lunotar

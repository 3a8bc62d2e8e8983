#pragma once

#include "clipboard/ClearRoute.h"
#include "clipboard/ClipboardService.h"

#include <memory>

namespace lunotar {

class Scheduler;

// The clipboard service of the platform the QGuiApplication runs on: X11 on
// xcb, Wayland otherwise (Qt's own clipboard with the Wayland rules, which
// also holds on platforms without a shared clipboard, such as offscreen).
// `scheduler` runs the service's later steps and must outlive it.
std::unique_ptr<ClipboardService> makeClipboardService(Scheduler& scheduler);

// The way to clear without the focus that the Wayland session offers us now:
// data-control if the compositor offers it, else its Xwayland if DISPLAY is
// set; null where neither is there (weston, a sandbox).
std::unique_ptr<ClearRoute> findClearRoute(Scheduler& scheduler);

} // namespace lunotar

/*
 * Picks the clipboard service by Qt's platform name and, on Wayland, the route that clears without
 * focus. The QGuiApplication must exist first, since its platform name decides.
 */
#include "clipboard/ClipboardFactory.h"

#include "clipboard/DataControlRoute.h"
#include "clipboard/WaylandClipboard.h"
#include "clipboard/X11Clipboard.h"
#include "clipboard/XwaylandRoute.h"

#include <QGuiApplication>

namespace lunotar {

std::unique_ptr<ClipboardService> makeClipboardService(Scheduler& scheduler) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb"))
        return std::make_unique<X11Clipboard>();
    const bool wayland = platform.startsWith(QLatin1String("wayland"));
    // Platforms such as offscreen get a null route, without any search for one.
    return std::make_unique<WaylandClipboard>(wayland ? findClearRoute(scheduler) : nullptr,
                                              scheduler);
}

std::unique_ptr<ClearRoute> findClearRoute(Scheduler& scheduler) {
    // A null result means data-control is not available, so Xwaylandroute's answer, possibly null
    // too, is final.
    if (std::unique_ptr<ClearRoute> dataControl = DataControlRoute::find())
        return dataControl;
    return XwaylandRoute::find(scheduler);
}

} // namespace lunotar

#include "viewmodel/AppServices.h"

#include <utility>

namespace lunotar {

namespace {

// Only touched on the main thread, by main() or a test's setup before any
// QML model exists, so it needs no synchronisation.
AppServices* installedServices = nullptr;

} // namespace

AppServices::AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                         CopyTimings timings, QObject* parent)
    : QObject(parent)
    , m_random(std::move(random))
    , m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_timings(timings) {}

void AppServices::install(AppServices* services) {
    installedServices = services;
}

AppServices* AppServices::installed() {
    return installedServices;
}

} // namespace lunotar

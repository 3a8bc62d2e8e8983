/*
 * Stores the services GeneratorViewModel works with.
 */
#include "viewmodel/AppServices.h"

#include <utility>

namespace lunotar {

// Owns its random source but only refers to clipboard and scheduler, which must outlive it.
AppServices::AppServices(RandomSource random, ClipboardService& clipboard, Scheduler& scheduler,
                         CopyTimings timings, QObject* parent)
    : QObject(parent)
    , m_random(std::move(random))
    , m_clipboard(clipboard)
    , m_scheduler(scheduler)
    , m_timings(timings) {}

} // namespace lunotar

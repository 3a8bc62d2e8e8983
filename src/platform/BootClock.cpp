#include "platform/BootClock.h"

#include <ctime>

namespace lunotar {

BootClock::time_point BootClock::now() noexcept {
    // CLOCK_BOOTTIME exists on every kernel since 2.6.39 and reading it cannot
    // fail with a valid pointer, so there is no error path to report.
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return time_point{std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec}};
}

} // namespace lunotar

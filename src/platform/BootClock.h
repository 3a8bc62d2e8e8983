#pragma once

#include <chrono>

namespace lunotar {

// CLOCK_BOOTTIME as a std::chrono clock. Unlike CLOCK_MONOTONIC (which
// std::chrono::steady_clock and QTimer use) it keeps counting while the
// computer is suspended, so a wait of 30 seconds that spans a suspend ends
// 30 seconds of real time after it began, or right on resume.
struct BootClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<BootClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

} // namespace lunotar

#pragma once

#include "platform/Scheduler.h"

#include <cstdint>
#include <map>
#include <utility>

namespace lunotar {

// A scheduler on a clock that moves only when the test says so.
class ManualScheduler final : public Scheduler {
    Q_OBJECT

public:
    using Scheduler::Scheduler;

    void schedule(Duration delay, Task task) override;
    std::size_t pendingCount() const override { return m_queue.size(); }

    // Moves the clock forward, running every task that falls due on the way
    // at its own deadline, in deadline order (equal deadlines first come first).
    void advance(Duration step);
    Duration now() const { return m_now; }

private:
    using Key = std::pair<Duration, std::uint64_t>; // deadline, then order of scheduling
    std::map<Key, Task> m_queue;
    Duration m_now{0};
    std::uint64_t m_sequence = 0;
};

} // namespace lunotar

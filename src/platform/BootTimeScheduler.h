#pragma once

#include "platform/BootClock.h"
#include "platform/Scheduler.h"

#include <cstdint>
#include <map>
#include <system_error>

class QSocketNotifier;
class QTimer;

namespace lunotar {

// The program's scheduler: waits on CLOCK_BOOTTIME, so the time a computer
// spends suspended counts towards a delay, and never blocks the thread.
//
// All pending tasks share one queue and one wake-up: a single timerfd, armed
// for the earliest deadline and watched by a QSocketNotifier. A thousand
// pending tasks cost one file descriptor. Tasks run in deadline order, tasks
// with equal deadlines in the order they were scheduled. A task is taken off
// the queue before it runs, so it may schedule further tasks (which run on a
// later turn of the event loop, even when already due) or destroy the
// scheduler. Destroying the scheduler drops the tasks still pending.
//
// Create and use it on the thread whose event loop runs the tasks (the main
// thread). If the kernel refuses a timerfd (no descriptor left), it wakes
// through a precise QTimer instead, which keeps the order and never runs a
// task early but does not count suspended time: wakeSource() tells which.
class BootTimeScheduler final : public Scheduler {
    Q_OBJECT
    // It owns a timer descriptor and a notifier on it.
    Q_DISABLE_COPY_MOVE(BootTimeScheduler)

public:
    using TimePoint = BootClock::time_point;

    enum class WakeSource {
        TimerFd,
        PreciseTimer,
    };
    Q_ENUM(WakeSource)

    explicit BootTimeScheduler(QObject* parent = nullptr);
    ~BootTimeScheduler() override;

    // Negative delays count as zero.
    void schedule(Duration delay, Task task) override;
    // Runs the task once BootClock::now() has reached `deadline`; a deadline
    // in the past means as soon as the event loop gets to it.
    void scheduleAt(TimePoint deadline, Task task);
    std::size_t pendingCount() const override;

    WakeSource wakeSource() const;
    // Why the timerfd could not be used; empty while wakeSource() is TimerFd.
    std::error_code timerFdError() const;

private:
    struct Key {
        TimePoint deadline;
        std::uint64_t order;
        auto operator<=>(const Key&) const = default;
    };

    void arm();
    void armPreciseTimer();
    void useFallback(std::error_code error);
    void wake();

    std::map<Key, Task> m_queue;
    std::uint64_t m_nextOrder = 0;
    int m_timerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallbackTimer = nullptr;
    std::error_code m_timerFdError;
};

} // namespace lunotar

#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>

namespace lunotar {

// Runs one-shot tasks on the main thread after a delay measured on a clock
// that keeps counting while the computer sleeps. Tasks are fire-and-forget:
// there is no handle, nothing is cancelled. A task may schedule further tasks.
class Scheduler : public QObject {
    Q_OBJECT

public:
    using Task = std::function<void()>;
    using Duration = std::chrono::nanoseconds;

    using QObject::QObject;
    ~Scheduler() override = default;

    virtual void schedule(Duration delay, Task task) = 0;
    // Tasks scheduled and not yet run.
    virtual std::size_t pendingCount() const = 0;

signals:
    // After a task has run and no task is pending any more.
    void drained();
};

} // namespace lunotar

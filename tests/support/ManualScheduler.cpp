/*
 * Queues tasks by deadline and runs the due ones as the clock moves.
 */
#include "ManualScheduler.h"

namespace lunotar {

void ManualScheduler::schedule(Duration delay, Task task) {
    m_queue.emplace(Key{m_now + delay, m_sequence++}, std::move(task));
}

void ManualScheduler::advance(Duration step) {
    const Duration target = m_now + step;
    bool ran = false;
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        // Taken out first, so the task may schedule more; what is due by target still runs here.
        auto node = m_queue.extract(m_queue.begin());
        m_now = node.key().first;
        node.mapped()();
        ran = true;
    }
    m_now = target;
    if (ran && m_queue.empty())
        emit drained();
}

} // namespace lunotar

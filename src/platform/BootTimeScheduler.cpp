#include "platform/BootTimeScheduler.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace lunotar {

namespace {

// An absolute it_value of zero would disarm the timer instead of firing it.
constexpr BootTimeScheduler::TimePoint earliestArmable{std::chrono::nanoseconds{1}};

timespec toTimespec(BootTimeScheduler::TimePoint time) {
    const auto ns = time.time_since_epoch().count();
    return timespec{.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
}

std::error_code lastError() {
    return {errno, std::generic_category()};
}

} // namespace

BootTimeScheduler::BootTimeScheduler(QObject* parent)
    : Scheduler(parent)
    , m_timerFd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (m_timerFd < 0) {
        useFallback(lastError());
        return;
    }
    m_notifier = new QSocketNotifier(m_timerFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BootTimeScheduler::wake);
}

BootTimeScheduler::~BootTimeScheduler() {
    // The notifier has to let go of the descriptor before it is closed and
    // the number can be handed out again.
    delete m_notifier;
    if (m_timerFd >= 0)
        ::close(m_timerFd);
}

void BootTimeScheduler::schedule(Duration delay, Task task) {
    const TimePoint now = BootClock::now();
    const Duration room = TimePoint::max() - now;
    scheduleAt(now + std::clamp(delay, Duration::zero(), room), std::move(task));
}

void BootTimeScheduler::scheduleAt(TimePoint deadline, Task task) {
    if (!task)
        return;
    const auto entry = m_queue.emplace(Key{deadline, m_nextOrder++}, std::move(task)).first;
    if (entry == m_queue.begin())
        arm();
}

std::size_t BootTimeScheduler::pendingCount() const {
    return m_queue.size();
}

BootTimeScheduler::WakeSource BootTimeScheduler::wakeSource() const {
    return m_fallbackTimer != nullptr ? WakeSource::PreciseTimer : WakeSource::TimerFd;
}

std::error_code BootTimeScheduler::timerFdError() const {
    return m_timerFdError;
}

void BootTimeScheduler::arm() {
    if (m_fallbackTimer != nullptr) {
        armPreciseTimer();
        return;
    }
    itimerspec setting{}; // all zero: disarmed
    int flags = 0;
    if (!m_queue.empty()) {
        setting.it_value = toTimespec(std::max(m_queue.begin()->first.deadline, earliestArmable));
        flags = TFD_TIMER_ABSTIME;
    }
    if (::timerfd_settime(m_timerFd, flags, &setting, nullptr) != 0) {
        // Only reachable with a broken descriptor; the queue must still run.
        useFallback(lastError());
        armPreciseTimer();
    }
}

void BootTimeScheduler::armPreciseTimer() {
    if (m_queue.empty()) {
        m_fallbackTimer->stop();
        return;
    }
    const Duration remaining =
        std::max(m_queue.begin()->first.deadline - BootClock::now(), Duration::zero());
    // Rounded up, so the timer does not wake a fraction of a millisecond before
    // the deadline only to find nothing due. Longer waits than a QTimer can
    // take are done in steps.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
    m_fallbackTimer->start(
        static_cast<int>(std::min<decltype(ms)>(ms, std::numeric_limits<int>::max())));
}

void BootTimeScheduler::useFallback(std::error_code error) {
    m_timerFdError = error;
    delete m_notifier;
    m_notifier = nullptr;
    if (m_timerFd >= 0) {
        ::close(m_timerFd);
        m_timerFd = -1;
    }
    m_fallbackTimer = new QTimer(this);
    m_fallbackTimer->setSingleShot(true);
    m_fallbackTimer->setTimerType(Qt::PreciseTimer);
    connect(m_fallbackTimer, &QTimer::timeout, this, &BootTimeScheduler::wake);
}

void BootTimeScheduler::wake() {
    if (m_timerFd >= 0) {
        // Reading the expiry count makes the descriptor stop being readable.
        // EAGAIN only means it was re-armed after it fired; the queue decides.
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto bytes = ::read(m_timerFd, &expirations, sizeof expirations);
    }

    const TimePoint now = BootClock::now();
    // Tasks scheduled during this round wait for the next turn of the event
    // loop even when they are already due, so that a task which keeps
    // scheduling itself cannot hold the event loop.
    const std::uint64_t roundEnd = m_nextOrder;
    const QPointer<BootTimeScheduler> alive(this);
    bool ran = false;
    while (!m_queue.empty()) {
        const auto first = m_queue.begin();
        if (first->first.deadline > now || first->first.order >= roundEnd)
            break;
        // Off the queue before it runs: the task may schedule more tasks or
        // destroy this scheduler, and pendingCount() must not count it.
        const auto node = m_queue.extract(first);
        ran = true;
        node.mapped()();
        if (!alive)
            return;
    }

    arm();
    if (ran && m_queue.empty())
        emit drained();
}

} // namespace lunotar

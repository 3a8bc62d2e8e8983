/*
 * Exercises a scheduler that runs tasks at boot-time deadlines: their order and timing, the
 * drained signal, descriptor use and what happens on destruction. Before each test, init() builds
 * a new scheduler for the wake source of the current global row, and cleanup() destroys whatever
 * is left of it. A test schedules tasks that write to its local variables, then turns the event
 * loop until drained or a flag tells it to go on. Tasks hold references to those locals, so they
 * must not run after the test has returned.
 */
#include "platform/BootTimeScheduler.h"

#include <QList>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
using lunotar::BootClock;
using lunotar::BootTimeScheduler;
using WakeSource = BootTimeScheduler::WakeSource;

namespace {

// An upper bound for failures, not an expected duration: a wait ends as soon as its signal or
// condition arrives.
constexpr int waitLimitMs = 5000;

// Read straight from the kernel rather than through BootClock, so that a
// wrong clock in the scheduler cannot hide behind the same wrong clock here.
std::chrono::nanoseconds bootTime() {
    // CLOCK_BOOTTIME goes on counting while the system is suspended, unlike CLOCK_MONOTONIC. 12 s
    // and 500 ns come back as 12,000,000,500 ns.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds{ts.tv_sec} + std::chrono::nanoseconds{ts.tv_nsec};
}

std::ptrdiff_t openDescriptors() {
    namespace fs = std::filesystem;
    // Reading the directory opens a descriptor that is listed as well, so the count is one too
    // high. That cancels out when two counts are compared, which is the only use to make of it.
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
}

// While it lives, the process may open no further descriptor, so timerfd_create
// fails with EMFILE just as it would in a process that has run out of them.
class DescriptorsExhausted {
public:
    // The limit applies to the whole process, so anything else that opens a descriptor meanwhile
    // fails too. Keep the object's life short.
    DescriptorsExhausted() {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        // open() returns the lowest free number, and the limit is one above the highest number
        // allowed. With 0, 1, 2 and 5 in use it returns 3; a limit of 3 then refuses 3 and 4,
        // while 5 stays usable because it is open already.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::close(lowestFree);
        // Only the soft limit changes. With the hard limit untouched, the destructor may raise the
        // soft one again without privileges.
        rlimit lowered = m_saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorsExhausted() { setrlimit(RLIMIT_NOFILE, &m_saved); }

    // The destructor of a copy would lift the limit while the other object still counts on it.
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

private:
    rlimit m_saved{};
};

// The wake source is not passed to the scheduler; it is brought about by the conditions under
// which the constructor runs. init() therefore checks that the wanted one was really chosen.
std::unique_ptr<BootTimeScheduler> makeScheduler(WakeSource source) {
    if (source == WakeSource::PreciseTimer) {
        // UBSan needs a descriptor for its first type check of a class; let it
        // check QTimer before there are none, or it reports a false error.
        QTimer().setSingleShot(true);
        // The scheduler is constructed before this guard is destroyed, so the constructor meets
        // the lowered limit and the caller has the old one back.
        const DescriptorsExhausted noDescriptors;
        return std::make_unique<BootTimeScheduler>();
    }
    return std::make_unique<BootTimeScheduler>();
}

} // namespace

// Every test runs twice: on the timerfd, and on the QTimer the scheduler falls
// back to when the process has no descriptor left.
class BootTimeSchedulerTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test goes by these names: a slot ending in _data supplies the rows for the slot without
    // the ending, and this one supplies global rows that every test function is run with.
    void initTestCase_data();
    void init();
    void cleanup();

    void runsInDeadlineOrder_data();
    void runsInDeadlineOrder();
    void dueTasksRunOnTheEventLoop_data();
    void dueTasksRunOnTheEventLoop();
    void noTaskRunsEarly();
    void earlierTaskWakesSooner();
    void reschedulingAtOnceLetsTheEventLoopRun();
    void thousandTasksShareOneDescriptor();
    void tasksMayScheduleTasks();
    void drainedOnceQueueIsEmpty();
    void taskMayDestroyTheScheduler();
    void destroyingDropsPendingTasks();
    void reportsWhyItFellBack();

private:
    std::unique_ptr<BootTimeScheduler> m_scheduler;
};

void BootTimeSchedulerTest::initTestCase_data() {
    // The column name and type have to match what QFETCH_GLOBAL asks for in init() and in the
    // tests.
    QTest::addColumn<WakeSource>("source");
    QTest::addRow("timerfd") << WakeSource::TimerFd;
    QTest::addRow("fallback") << WakeSource::PreciseTimer;
}

void BootTimeSchedulerTest::init() {
    QFETCH_GLOBAL(WakeSource, source);
    m_scheduler = makeScheduler(source);
    // A failure here keeps the test function from running. Without the check, the fallback rows
    // could quietly test the timerfd twice.
    QCOMPARE(m_scheduler->wakeSource(), source);
}

void BootTimeSchedulerTest::cleanup() {
    // Harmless when the test has released the scheduler, as resetting an empty pointer does
    // nothing.
    m_scheduler.reset();
}

void BootTimeSchedulerTest::runsInDeadlineOrder_data() {
    // Offsets in milliseconds: delays for schedule(), or offsets from one
    // common instant for scheduleAt(), which can make deadlines exactly equal.
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QList<int>>("offsets");
    // Positions in offsets, in the order the tasks should run. For 15, 5, 25, 0, 10 the 0 is at
    // position 3, the 5 at 1, the 10 at 4, the 15 at 0 and the 25 at 2.
    QTest::addColumn<QList<int>>("expectedOrder");

    QTest::addRow("delays in reverse") << false << QList{30, 20, 10, 0} << QList{3, 2, 1, 0};
    QTest::addRow("delays interleaved") << false << QList{15, 5, 25, 0, 10} << QList{3, 1, 4, 0, 2};
    QTest::addRow("same delay, first come first") << false << QList{10, 10, 10} << QList{0, 1, 2};
    QTest::addRow("same delays mixed") << false << QList{20, 5, 20, 5} << QList{1, 3, 0, 2};
    QTest::addRow("equal deadlines, first come first")
        << true << QList{10, 10, 10, 10} << QList{0, 1, 2, 3};
    QTest::addRow("equal deadlines mixed")
        << true << QList{20, 10, 20, 10, 0} << QList{4, 1, 3, 0, 2};
    // Sorted, the deadlines are -20, -5, -5, 0 and 10. The two at -5 keep their order of
    // scheduling, so 1 comes before 3.
    QTest::addRow("past deadlines before future ones")
        << true << QList{10, -5, 0, -5, -20} << QList{4, 1, 3, 2, 0};
}

void BootTimeSchedulerTest::runsInDeadlineOrder() {
    QFETCH(bool, absolute);
    QFETCH(QList<int>, offsets);
    QFETCH(QList<int>, expectedOrder);

    QList<int> order;
    QSignalSpy drained(m_scheduler.get(), &BootTimeScheduler::drained);
    const BootClock::time_point base = BootClock::now();
    for (int i = 0; i < offsets.size(); ++i) {
        const std::chrono::milliseconds offset{offsets[i]};
        auto task = [&order, i] { order.append(i); };
        if (absolute)
            m_scheduler->scheduleAt(base + offset, task);
        else
            m_scheduler->schedule(offset, task);
    }
    // Holds for deadlines in the past as well: scheduling only queues, so no task can have run yet
    // and drained cannot have been emitted before the wait begins.
    QCOMPARE(m_scheduler->pendingCount(), std::size_t(offsets.size()));

    QVERIFY(drained.wait(waitLimitMs));
    QCOMPARE(order, expectedOrder);
    QCOMPARE(m_scheduler->pendingCount(), std::size_t(0));
}

void BootTimeSchedulerTest::dueTasksRunOnTheEventLoop_data() {
    QTest::addColumn<int>("delayMs");
    QTest::addRow("zero") << 0;
    QTest::addRow("negative") << -50;
}

void BootTimeSchedulerTest::dueTasksRunOnTheEventLoop() {
    QFETCH(int, delayMs);
    bool ran = false;
    m_scheduler->schedule(std::chrono::milliseconds{delayMs}, [&ran] { ran = true; });
    QVERIFY2(!ran, "a due task must not run inside schedule()");
    // A due task goes on counting as pending until the event loop has picked it up.
    QCOMPARE(m_scheduler->pendingCount(), std::size_t(1));
    QTRY_VERIFY_WITH_TIMEOUT(ran, waitLimitMs);
}

void BootTimeSchedulerTest::noTaskRunsEarly() {
    // Overlapping waits, so the timer is re-armed between them.
    const std::vector<std::chrono::milliseconds> delays{50ms, 1ms, 20ms, 3ms, 7ms, 20ms};
    // A task that never ran leaves -1 ns here, which is below every delay and fails the check.
    std::vector<std::chrono::nanoseconds> waited(delays.size(), -1ns);
    QSignalSpy drained(m_scheduler.get(), &BootTimeScheduler::drained);
    for (std::size_t i = 0; i < delays.size(); ++i) {
        // Read before schedule(), so the measured time includes the call and cannot come out
        // shorter than the delay by accident. Only the lower bound is checked, as a busy machine
        // may be late.
        const auto start = bootTime();
        m_scheduler->schedule(delays[i], [&waited, i, start] { waited[i] = bootTime() - start; });
    }
    QVERIFY(drained.wait(waitLimitMs));
    for (std::size_t i = 0; i < delays.size(); ++i) {
        QVERIFY2(waited[i] >= delays[i],
                 qPrintable(QStringLiteral("task %1 ran after %2 ns of a %3 ms delay")
                                .arg(i)
                                .arg(waited[i].count())
                                .arg(delays[i].count())));
    }
}

void BootTimeSchedulerTest::earlierTaskWakesSooner() {
    // The wake-up armed for the far task has to move forward for the near one.
    bool farRan = false;
    bool nearRan = false;
    QFETCH_GLOBAL(WakeSource, source);
    // The farthest delay there is. A deadline that wrapped around into the past would run the far
    // task and fail the check on farRan.
    m_scheduler->schedule(BootTimeScheduler::Duration::max(), [&farRan] { farRan = true; });
    m_scheduler->schedule(10ms, [&nearRan] { nearRan = true; });
    // The kernel accepts even the farthest deadline.
    QCOMPARE(m_scheduler->wakeSource(), source);
    QTRY_VERIFY_WITH_TIMEOUT(nearRan, waitLimitMs);
    QVERIFY(!farRan);
    QCOMPARE(m_scheduler->pendingCount(), std::size_t(1));
}

void BootTimeSchedulerTest::reschedulingAtOnceLetsTheEventLoopRun() {
    // Ends the chain if due tasks are run without a return to the event loop. The test then fails
    // at its last check instead of hanging.
    constexpr int giveUpAfter = 100000;
    bool otherEventRan = false;
    int rounds = 0;
    std::function<void()> again = [&] {
        // Started from inside the first round, so it can only run if the
        // scheduler hands control back to the event loop.
        if (++rounds == 1)
            QTimer::singleShot(0, this, [&otherEventRan] { otherEventRan = true; });
        if (!otherEventRan && rounds < giveUpAfter)
            m_scheduler->scheduleAt(BootClock::time_point{}, again); // long past
    };
    m_scheduler->schedule(0ms, again);

    QTRY_VERIFY_WITH_TIMEOUT(otherEventRan, waitLimitMs);
    // The last round queued must be over before the test returns, because it refers to local
    // variables.
    QTRY_COMPARE_WITH_TIMEOUT(m_scheduler->pendingCount(), std::size_t(0), waitLimitMs);
    QVERIFY2(rounds < giveUpAfter, "the rescheduled task held the event loop");
}

void BootTimeSchedulerTest::thousandTasksShareOneDescriptor() {
    QFETCH_GLOBAL(WakeSource, source);
    // The scheduler from init() goes first, so that the first count is taken with none alive.
    m_scheduler.reset();
    const auto before = openDescriptors();
    m_scheduler = makeScheduler(source);
    const auto withScheduler = openDescriptors();
    QCOMPARE(withScheduler - before, source == WakeSource::TimerFd ? 1 : 0);

    constexpr int count = 1000;
    constexpr int distinctDelays = 25;
    std::vector<int> order;
    QSignalSpy drained(m_scheduler.get(), &BootTimeScheduler::drained);
    // Deadlines from one instant: relative delays would drift apart while the
    // loop runs, and the expected order would depend on the machine's speed.
    const BootClock::time_point base = BootClock::now();
    // 25 deadlines from 0 to 24 ms with 40 tasks each, so both the order of deadlines and the
    // order within one are tested.
    for (int i = 0; i < count; ++i)
        m_scheduler->scheduleAt(base + std::chrono::milliseconds{i % distinctDelays},
                                [&order, i] { order.push_back(i); });
    QCOMPARE(openDescriptors(), withScheduler);
    QCOMPARE(m_scheduler->pendingCount(), std::size_t(count));

    QVERIFY(drained.wait(waitLimitMs));
    QCOMPARE(drained.count(), 1);
    QCOMPARE(order.size(), std::size_t(count));
    // By deadline, and within one deadline in the order of scheduling.
    std::vector<int> expected;
    // First 0, 25, 50 up to 975, then 1, 26, 51 and so on.
    for (int offset = 0; offset < distinctDelays; ++offset)
        for (int i = offset; i < count; i += distinctDelays)
            expected.push_back(i);
    QVERIFY(order == expected);
    QCOMPARE(openDescriptors(), withScheduler);

    // Destroying the scheduler must close its descriptor.
    m_scheduler.reset();
    QCOMPARE(openDescriptors(), before);
}

void BootTimeSchedulerTest::tasksMayScheduleTasks() {
    QStringList log;
    bool insideFirst = false;
    // 99 is no possible result, so a task that did not run shows up in the comparison.
    std::size_t pendingWhileFirstRuns = 99;
    std::size_t pendingAfterFirstScheduled = 99;
    QList<qsizetype> logSizeAtDrained;
    connect(m_scheduler.get(), &BootTimeScheduler::drained, this,
            [&] { logSizeAtDrained.append(log.size()); });

    auto& scheduler = *m_scheduler;
    scheduler.schedule(10ms, [&] {
        insideFirst = true;
        log.append("first");
        // Zero is expected: a running task has already left the queue.
        pendingWhileFirstRuns = scheduler.pendingCount();
        // Would log "zero, nested" if schedule() ran the due task on the spot.
        scheduler.schedule(0ms, [&] { log.append(insideFirst ? "zero, nested" : "zero"); });
        scheduler.schedule(5ms, [&] {
            log.append("later");
            scheduler.schedule(0ms, [&] { log.append("last"); });
        });
        pendingAfterFirstScheduled = scheduler.pendingCount();
        insideFirst = false;
    });

    // The queue is refilled by the tasks themselves, so drained must hold back until "last" has
    // run. The log then has four entries, and the signal has come once.
    QTRY_COMPARE_WITH_TIMEOUT(logSizeAtDrained.size(), 1, waitLimitMs);
    QCOMPARE(log, QStringList({"first", "zero", "later", "last"}));
    QCOMPARE(pendingWhileFirstRuns, std::size_t(0));
    QCOMPARE(pendingAfterFirstScheduled, std::size_t(2));
    QCOMPARE(logSizeAtDrained, QList<qsizetype>{4});
}

void BootTimeSchedulerTest::drainedOnceQueueIsEmpty() {
    struct AtDrained {
        int ran;
        std::size_t pending;
        bool operator==(const AtDrained&) const = default;
    };
    int ran = 0;
    std::vector<AtDrained> seen;
    const auto noteDrained = [&] { seen.push_back({ran, m_scheduler->pendingCount()}); };
    connect(m_scheduler.get(), &BootTimeScheduler::drained, this, noteDrained);

    for (const auto delay : {30ms, 5ms, 15ms})
        m_scheduler->schedule(delay, [&ran] { ++ran; });
    QVERIFY(seen.empty());
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), std::size_t(1), waitLimitMs);
    // The extra parentheses keep the macro from splitting the braces at their commas.
    QVERIFY((seen == std::vector<AtDrained>{{3, 0}}));

    // Each time the queue runs empty again, once.
    m_scheduler->schedule(5ms, [&ran] { ++ran; });
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), std::size_t(2), waitLimitMs);
    QVERIFY((seen == std::vector<AtDrained>{{3, 0}, {4, 0}}));
}

void BootTimeSchedulerTest::taskMayDestroyTheScheduler() {
    // Ownership passes to the first task, which deletes the scheduler while the scheduler is
    // running it.
    BootTimeScheduler* scheduler = m_scheduler.release();
    QSignalSpy destroyed(scheduler, &QObject::destroyed);
    bool secondRan = false;
    // One shared deadline makes the second task due together with the first. It must be dropped,
    // although it may already be next in line.
    const auto deadline = BootClock::now() + 5ms;
    scheduler->scheduleAt(deadline, [scheduler] { delete scheduler; });
    scheduler->scheduleAt(deadline, [&secondRan] { secondRan = true; });

    QVERIFY(destroyed.wait(waitLimitMs));
    QVERIFY(!secondRan);

    // The event loop goes on working after the deletion.
    auto other = makeScheduler(WakeSource::TimerFd);
    QSignalSpy drained(other.get(), &BootTimeScheduler::drained);
    other->schedule(10ms, [] {});
    QVERIFY(drained.wait(waitLimitMs));
    QVERIFY(!secondRan);
}

void BootTimeSchedulerTest::destroyingDropsPendingTasks() {
    auto captured = std::make_shared<int>(0);
    bool ran = false;
    m_scheduler->schedule(5ms, [captured, &ran] { ran = true; });
    // One reference is held here and one by the queued task, so the count shows when the task
    // itself is destroyed.
    QCOMPARE(captured.use_count(), 2);

    m_scheduler.reset();
    QCOMPARE(captured.use_count(), 1);

    // Outlive the dropped task's deadline: nothing wakes for it.
    auto other = makeScheduler(WakeSource::TimerFd);
    QSignalSpy drained(other.get(), &BootTimeScheduler::drained);
    // 20 ms is past the dropped task's 5 ms, so the event loop is still turning when that would
    // have been due.
    other->schedule(20ms, [] {});
    QVERIFY(drained.wait(waitLimitMs));
    QVERIFY(!ran);
}

void BootTimeSchedulerTest::reportsWhyItFellBack() {
    QFETCH_GLOBAL(WakeSource, source);
    // Empty when the timerfd was created. Otherwise it holds EMFILE, the limit of the process,
    // which is distinct from the system-wide ENFILE.
    const std::error_code error = m_scheduler->timerFdError();
    if (source == WakeSource::TimerFd)
        QVERIFY2(!error, error.message().c_str());
    else
        QVERIFY2(error == std::errc::too_many_files_open, error.message().c_str());
}

// Creates the application object whose event loop the waits depend on, then runs the slots.
QTEST_MAIN(BootTimeSchedulerTest)
#include "BootTimeSchedulerTest.moc"

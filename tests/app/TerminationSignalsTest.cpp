/*
 * Raises real signals in the test's own process and checks that lunotar::TerminationSignals turns
 * them into one callback, made from the event loop and not during std::raise. The other case
 * checks that destroying the object brings back the handler installed before it. Signal handlers
 * belong to the whole process, so each object lives only within its case.
 */
#include "app/TerminationSignals.h"

#include <QtTest>
#include <csignal>

namespace {

volatile std::sig_atomic_t previousHandlerRan = 0;

extern "C" void recordSignal(int) {
    previousHandlerRan = 1;
}

} // namespace

class TerminationSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void signalsBecomeOneCallOnTheEventLoop_data();
    void signalsBecomeOneCallOnTheEventLoop();
    void destructionRestoresThePreviousHandler();
};

void TerminationSignalsTest::signalsBecomeOneCallOnTheEventLoop_data() {
    QTest::addColumn<QList<int>>("sent");

    QTest::addRow("SIGTERM") << QList<int>{SIGTERM};
    QTest::addRow("SIGINT") << QList<int>{SIGINT};
    QTest::addRow("several before the loop runs") << QList<int>{SIGTERM, SIGINT, SIGTERM};
}

void TerminationSignalsTest::signalsBecomeOneCallOnTheEventLoop() {
    QFETCH(QList<int>, sent);

    int calls = 0;
    // Declared after calls, which the callback holds by reference, so it is destroyed first.
    const lunotar::TerminationSignals termination([&calls] { ++calls; });
    QVERIFY(termination.isActive());

    for (int signal : sent)
        QCOMPARE(std::raise(signal), 0);
    // Still inside no handler's reach: only the event loop may act on it.
    QCOMPARE(calls, 0);
    QTRY_COMPARE(calls, 1);
    // QTRY_COMPARE stops once calls is 1; this further pass would expose a second call, as from
    // the row that raises three signals.
    QCoreApplication::processEvents();
    QCOMPARE(calls, 1);
}

void TerminationSignalsTest::destructionRestoresThePreviousHandler() {
    struct sigaction record = {};
    record.sa_handler = recordSignal;
    sigemptyset(&record.sa_mask);
    struct sigaction original = {};
    // Must come before the object is constructed, so that recordSignal is the handler to restore.
    QCOMPARE(::sigaction(SIGTERM, &record, &original), 0);

    int calls = 0;
    {
        const lunotar::TerminationSignals termination([&calls] { ++calls; });
    }
    previousHandlerRan = 0;
    QCOMPARE(std::raise(SIGTERM), 0);
    QCOMPARE(int(previousHandlerRan), 1);
    QCoreApplication::processEvents();
    QCOMPARE(calls, 0);

    ::sigaction(SIGTERM, &original, nullptr);
}

QTEST_GUILESS_MAIN(TerminationSignalsTest)
#include "TerminationSignalsTest.moc"

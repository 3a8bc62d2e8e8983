#pragma once

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace lunotar {

// Turns SIGTERM and SIGINT into a call on the event loop, so that a signalled
// quit goes the same orderly way as the menu's (aboutToQuit runs, windows
// close) instead of the process dying wherever it is.
//
// A signal handler may do almost nothing safely, so it only writes one byte to
// a socket pair; a QSocketNotifier on the other end calls `onSignal` from the
// event loop. Signals that arrive before the loop runs are delivered once it
// does. One instance at a time; destroying it restores the previous handlers.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when no socket pair could be made; the signals then keep their
    // previous handling.
    bool isActive() const { return m_notifier != nullptr; }

private:
    void readPending();

    std::function<void()> m_onSignal;
    int m_readFd = -1;
    int m_writeFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previousTerm = {};
    struct sigaction m_previousInt = {};
};

} // namespace lunotar

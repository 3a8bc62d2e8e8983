#include "app/TerminationSignals.h"

#include "app/TerminationFallback.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace lunotar {

namespace {

// A handler gets no context pointer, so the socket it writes to has to be
// reachable from a static; a lock-free atomic is safe to read in a handler.
std::atomic<int> signalWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal) {
    const int savedErrno = errno;
    armTerminationFallback(signal);
    const char byte = 1;
    // The socket is non-blocking: if it is full, a wake-up is already pending.
    [[maybe_unused]] const auto written = ::write(signalWriteFd.load(), &byte, 1);
    errno = savedErrno;
}

void installHandler(int signal, struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, previous);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal)) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    m_readFd = fds[0];
    m_writeFd = fds[1];
    signalWriteFd.store(m_writeFd);

    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    installHandler(SIGTERM, &m_previousTerm);
    installHandler(SIGINT, &m_previousInt);
}

TerminationSignals::~TerminationSignals() {
    if (!isActive())
        return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    signalWriteFd.store(-1);
    disarmTerminationFallback();
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void TerminationSignals::readPending() {
    // Several signals in a row make one call: the answer to each is the same.
    char buffer[64];
    bool received = false;
    while (::read(m_readFd, buffer, sizeof buffer) > 0)
        received = true;
    if (received)
        disarmTerminationFallback();
    if (received && m_onSignal)
        m_onSignal();
}

} // namespace lunotar

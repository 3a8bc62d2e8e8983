#include "app/TerminationFallback.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace lunotar {

namespace {

std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onFallbackAlarm(int) {
    const int signal = pendingSignal.load();
    if (signal == 0) {
        return;
    }
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // Only reached if the signal's default action could not end the process.
    ::_exit(128 + signal);
}

} // namespace

void armTerminationFallback(int signal) {
    int expected = 0;
    // The first signal sets the deadline; more of them do not move it.
    if (!pendingSignal.compare_exchange_strong(expected, signal)) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onFallbackAlarm;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(terminationFallbackSeconds);
}

void disarmTerminationFallback() {
    ::alarm(0);
    pendingSignal.store(0);
}

} // namespace lunotar

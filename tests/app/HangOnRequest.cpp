/*
 * The signal handler only writes a byte to a socket pair; a notifier on the other end picks it up
 * in the event loop and blocks there, outside signal context.
 */
#include "HangOnRequest.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<int> requestFd{-1};
int requestReadFd = -1;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onHangRequest(int) {
    // write() may change errno, which the interrupted code may still be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // A full socket loses this byte harmlessly, since earlier ones already keep the other end
    // readable.
    [[maybe_unused]] const auto written = ::write(requestFd.load(), &byte, 1);
    errno = savedErrno;
}

[[noreturn]] void hangForever() {
    std::fputs("test build: the main thread hangs\n", stderr);
    std::fflush(stderr);
    // pause() returns after each handled signal (SIGTERM's handler among
    // them); the event loop never gets control back.
    for (;;) {
        ::pause();
    }
}

} // namespace

void acceptHangRequests() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("test build: no socket pair for the hang request");
        return;
    }
    requestReadFd = fds[0];
    // Stored before the handler is installed, so the handler never sees -1.
    requestFd.store(fds[1]);
    struct sigaction action = {};
    action.sa_handler = onHangRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
}

void takeUpHangRequests() {
    // Still -1 if the socket pair could not be made or acceptHangRequests() never ran.
    if (requestReadFd < 0) {
        return;
    }
    auto* notifier =
        new QSocketNotifier(requestReadFd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { hangForever(); });
}

#include "LockdownProbe.h"

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Opening /dev/null for writing would write nothing even if it succeeded, and
// a connection to the discard port of the loopback is refused when nothing
// listens: both probes are harmless where the kernel does not restrict.
int writeOpenError() noexcept {
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    return errno;
}

int tcpConnectError() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

const char* outcome(int error) {
    return error == 0 ? "allowed" : strerrorname_np(error);
}

// A thread that runs from before main() on, as Qt's own threads run from
// before the lock-down: it must lose its rights as well.
class OlderThread {
public:
    OlderThread()
        : m_thread([this] { run(); }) {}
    ~OlderThread() {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    OlderThread(const OlderThread&) = delete;
    OlderThread& operator=(const OlderThread&) = delete;

    int writeOpenError() noexcept {
        std::unique_lock lock(m_mutex);
        m_asked = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_answered; });
        return m_error;
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_asked || m_ending; });
        if (m_ending) {
            return;
        }
        m_error = ::writeOpenError();
        m_answered = true;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_asked = false;
    bool m_answered = false;
    bool m_ending = false;
    int m_error = 0;
    std::thread m_thread;
};

OlderThread olderThread;

} // namespace

void reportLockdown() {
    std::fprintf(stderr, "lockdown probe: write-open %s, tcp connect %s, older thread %s\n",
                 outcome(writeOpenError()), outcome(tcpConnectError()),
                 outcome(olderThread.writeOpenError()));
    std::fflush(stderr);
}

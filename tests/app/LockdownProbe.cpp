#include "app/StartupLockdown.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Opening /dev/null for writing would write nothing even if it succeeded, and
// a connection to the discard port of the loopback is refused when nothing
// listens: both probes are harmless where the kernel does not restrict.
int writeOpenError() {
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

} // namespace

void lunotar::afterLockdown() {
    std::fprintf(stderr, "lockdown probe: write-open %s, tcp connect %s\n",
                 outcome(writeOpenError()), outcome(tcpConnectError()));
    std::fflush(stderr);
}

#include "hardening/ProcessHardening.h"

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lunotar {

namespace {

// The XDG base directory rule that Qt checks (Qt 6.4 and 6.8 alike).
bool isUsableRuntimeDirectory(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    struct stat status = {};
    return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 07777) == 0700;
}

// procfs refuses every mkdir in its root, to root as well.
constexpr char uncreatableDirectory[] = "/proc";

} // namespace

void disableCoreDumps() {
    // One byte, not zero: the kernel ignores a limit of 0 where the core
    // pattern is a pipe, but refuses a piped core at exactly 1 (its own mark
    // for a core handler that crashes), and a core file needs at least a page.
    const struct rlimit oneByte = {1, 1};
    ::setrlimit(RLIMIT_CORE, &oneByte);
}

void makeUndumpable() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::string usableRuntimeDirectory() {
    const char* path = std::getenv("XDG_RUNTIME_DIR");
    return isUsableRuntimeDirectory(path) ? std::string(path) : std::string();
}

void keepRuntimeDirectoryFallbackOffDisk() {
    if (!isUsableRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"))) {
        ::setenv("TMPDIR", uncreatableDirectory, 1);
    }
}

} // namespace lunotar

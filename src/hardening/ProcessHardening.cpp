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
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

void makeUndumpable() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void keepRuntimeDirectoryFallbackOffDisk() {
    if (!isUsableRuntimeDirectory(std::getenv("XDG_RUNTIME_DIR"))) {
        ::setenv("TMPDIR", uncreatableDirectory, 1);
    }
}

} // namespace lunotar

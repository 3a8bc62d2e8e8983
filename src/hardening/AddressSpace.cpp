/*
 * Reads the process's soft address-space limit and reports a shortfall through the return value,
 * leaving the exit to the caller.
 */
#include "hardening/AddressSpace.h"

#include <cstdio>
#include <sys/resource.h>

namespace lunotar {

bool hasEnoughAddressSpace() {
    struct rlimit limit = {};
    // A failed query counts as enough; division rounds down, so 1073741823 bytes give 1048575 KiB
    // and are refused.
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur / 1024 >= minimumAddressSpaceKiB) {
        return true;
    }
    std::fprintf(stderr,
                 "Lunotar braucht mindestens %llu KiB Adressraum, darf aber nur %llu KiB "
                 "belegen (ulimit -v).\nBitte die Grenze erhöhen oder aufheben "
                 "(ulimit -v unlimited) und Lunotar neu starten.\n",
                 static_cast<unsigned long long>(minimumAddressSpaceKiB),
                 static_cast<unsigned long long>(limit.rlim_cur / 1024));
    return false;
}

} // namespace lunotar

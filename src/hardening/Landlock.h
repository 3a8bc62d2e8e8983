#pragma once

#include <string>
#include <vector>

namespace lunotar {

// The kernel's promise that the process writes nothing and sends nothing.
// Each call adds one Landlock layer; a layer can only take rights away, never
// give back what an earlier one denied.
//
// fileWrites: no file or directory can be created, written, truncated,
// renamed, linked or removed anywhere (but see writableFilesBeneath). tcp:
// where the kernel's Landlock ABI has network rules (4 and later), no TCP
// port can be bound or connected to. Reading stays allowed (later font
// fallback, lazily loaded QML, plugins), as do descriptors that are already
// open (standard output, the display connection), Unix sockets by path or
// abstract name (the session bus, AT-SPI, a later X connection), memfds and
// shared memory, and signals.
//
// A layer covers the calling thread, the threads that already run (each is
// asked to restrict itself, see unrestrictedThreads) and every thread and
// process started from then on. Best effort: on a kernel without Landlock the
// process runs as before.
struct LandlockDenial {
    bool fileWrites = false;
    bool tcp = false;
    // Directories in which files that already exist may still be opened for
    // writing; nothing can be created, truncated, renamed or removed there
    // either. A directory that does not exist is left out.
    std::vector<std::string> writableFilesBeneath;
};

enum class LandlockResult {
    restricted,      // everything the denial asked for
    tcpUnrestricted, // TCP was asked for, but ABI 1 to 3 have no network rules
    unsupported,     // kernel without Landlock, or Landlock switched off
    failed,          // the kernel refused the ruleset or the restriction
};

struct LandlockOutcome {
    LandlockResult result = LandlockResult::unsupported;
    int abi = 0;   // the kernel's Landlock ABI version, 0 when none
    int error = 0; // errno of the step that failed
    // Threads that ran before and did not take the restriction on (one that
    // blocks the signal used to ask it, or ended meanwhile); 0 normally.
    int unrestrictedThreads = 0;
};

LandlockOutcome forbid(const LandlockDenial& denial);

} // namespace lunotar

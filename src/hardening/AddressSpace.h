#pragma once

#include <cstdint>

namespace lunotar {

// The address space the window program needs, in KiB (the unit of
// `ulimit -v`). Qt starts up to a dozen threads and more (its event readers,
// the QML loader, D-Bus, a pool as large as the machine has cores, GLib's
// under the GTK theme), each with a stack of 8 MiB and, from glibc, a malloc
// arena of its own: unrestricted the process reaches 1.0 GiB on X11 and
// 1.5 GiB on Wayland with the GTK theme; squeezed it still ran at 700000 KiB
// on X11 and 800000 KiB on Wayland. Below that a thread cannot be started,
// and Qt carries on without it: the window stays without a first frame, or
// an allocation aborts the process.
inline constexpr std::uint64_t minimumAddressSpaceKiB = std::uint64_t{1024} * 1024;

// Whether RLIMIT_AS leaves the program minimumAddressSpaceKiB; where it does
// not, says so in German on stderr, so that the program can end at once with
// the true reason instead of half starting. Plain C++, before anything else
// has been set up.
bool hasEnoughAddressSpace();

} // namespace lunotar

#pragma once

#include <string>

namespace lunotar {

// What a program that holds passwords settles about its own process. Plain
// C++ and system calls, no Qt, so that lunotar-cli uses the same.

// No core, whatever the core pattern: a crash must not hand the session's
// results to a file or to the system's core handler. A core pattern that is
// a pipe (systemd-coredump, apport) gets the core whatever RLIMIT_CORE says,
// except at exactly 1 byte, which the kernel refuses for pipes; a core file
// needs at least a page. So the limit goes to 1 byte, soft and hard, so that
// nothing in the process can raise it. Call it first thing in main.
void disableCoreDumps();

// Same-user processes can no longer ptrace the process or read its memory
// (/proc/PID/mem); /proc/PID/ files other than the basic ones become root's.
// The kernel makes no core of it at all, for any core pattern. What it costs: services that
// look at /proc/PID/root of their caller (xdg-desktop-portal) refuse the
// process from then on.
void makeUndumpable();

// XDG_RUNTIME_DIR where it names a directory of ours with mode 0700 (the
// same rule Qt checks); empty otherwise.
std::string usableRuntimeDirectory();

// Qt makes $TMPDIR/runtime-$USER (and says so) whenever XDG_RUNTIME_DIR does
// not name a directory of ours with mode 0700: unset under su, sudo, ssh -X,
// in containers. Where it does not, this points TMPDIR at /proc, in which
// nothing can be created, so that Qt's fallback fails instead of writing.
// The program makes no temporary files of its own. Call it before the
// QGuiApplication exists.
void keepRuntimeDirectoryFallbackOffDisk();

} // namespace lunotar

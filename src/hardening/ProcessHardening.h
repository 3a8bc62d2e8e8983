#pragma once

namespace lunotar {

// What a program that holds passwords settles about its own process. Plain
// C++ and system calls, no Qt, so that lunotar-cli uses the same.

// No core file, whatever the core pattern: a crash must not leave the
// session's results on disk (systemd-coredump and apport honour the limit).
// The hard limit goes to 0 as well, so nothing in the process can raise it.
// Call it first thing in main.
void disableCoreDumps();

// Same-user processes can no longer ptrace the process or read its memory
// (/proc/PID/mem); /proc/PID/ files other than the basic ones become root's.
// Also stops core dumps, like disableCoreDumps. What it costs: services that
// look at /proc/PID/root of their caller (xdg-desktop-portal) refuse the
// process from then on.
void makeUndumpable();

// Qt makes $TMPDIR/runtime-$USER (and says so) whenever XDG_RUNTIME_DIR does
// not name a directory of ours with mode 0700: unset under su, sudo, ssh -X,
// in containers. Where it does not, this points TMPDIR at /proc, in which
// nothing can be created, so that Qt's fallback fails instead of writing.
// The program makes no temporary files of its own. Call it before the
// QGuiApplication exists.
void keepRuntimeDirectoryFallbackOffDisk();

} // namespace lunotar

#pragma once

#include <functional>

class QWindow;

namespace lunotar {

// The window program's lock-down, in two steps. With the logging rule
// "lunotar.hardening.debug=true" each says on stderr what the kernel allowed.

// The first line of the program, before anything (Qt's platform, its themes,
// the QML engine) can write: no core for a crash (RLIMIT_CORE, see
// hardening/ProcessHardening.h) and Landlock's layer that forbids every
// write (see hardening/Landlock.h). One exception: dconf, which GTK reads
// the desktop's settings through (the GTK theme on Wayland), opens its
// one-byte change flag in the runtime directory for writing and reopens it
// at every change of a setting; it may still open the flag files that exist
// there, nothing can be created.
void lockDownFromStart();

// Once the main window has shown its first frame, start-up has read what it
// needs from outside (theme and decoration settings, some of them through
// xdg-desktop-portal, the fonts of the first frame, the display connection,
// an X server by TCP under ssh -X). Once the portal has also answered one read
// of ours (or at most 1.5 s later), the process turns non-dumpable, so that
// same-user processes can no longer read its memory, and Landlock's second
// layer forbids TCP. Done once; afterLockdown, if given, runs right after.
void lockDownOnceShown(QWindow& mainWindow, std::function<void()> afterLockdown);

} // namespace lunotar

#pragma once

class QWindow;

namespace lunotar {

// Once the main window has shown its first frame, start-up has read what it
// needs from outside (theme and decoration settings, some of them through
// xdg-desktop-portal, the fonts of the first frame, the display connection).
// Once the portal has also answered one read of ours (or at most 1.5 s
// later), the process turns non-dumpable, so that same-user processes can no
// longer read its memory, and asks Landlock to forbid every write (see
// hardening/Landlock.h). Done once; with the logging rule
// "lunotar.hardening.debug=true" it says on stderr what the kernel allowed.
void lockDownOnceShown(QWindow& mainWindow);

// Called right after the lock-down. Empty in the program; the test build
// links one that reports what a write attempt now gets.
void afterLockdown();

} // namespace lunotar

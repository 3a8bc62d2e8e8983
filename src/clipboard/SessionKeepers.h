#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lunotar {

// A clipboard history of the Wayland desktops that wl-paste feeds: the
// session runs `wl-paste --watch PROGRAM store`, and wl-paste starts the
// program with each new copy on its standard input. Nothing in the protocol
// lets a copy keep itself from it: wl-paste reads every copy as any paste
// would. The window can only say that it runs.
struct WatchingKeeper {
    // The program wl-paste runs, by its file name.
    std::string_view command;
    // The name people know it by.
    std::string_view name;
    // Whether it leaves out a copy that wl-paste marks as a secret
    // (CLIPBOARD_STATE=sensitive). wl-paste marks copies that carry the
    // password hint from wl-clipboard 2.3 on; older ones mark nothing.
    bool skipsSecrets;

    bool operator==(const WatchingKeeper&) const = default;
};

// Which keeper a wl-paste process with these arguments (argv, the program
// first) feeds, if it watches the clipboard for one that keeps our copies. `pasteMarksSecrets`:
// whether that wl-paste marks copies with the password hint as secrets.
std::optional<WatchingKeeper> keeperOfWatch(const std::vector<std::string>& arguments,
                                            bool pasteMarksSecrets);

// Whether a wl-paste executable with this content marks copies with the
// password hint as secrets: only one that knows the hint's name can.
bool pasteMarksSecrets(std::string_view executable);

// Whether a CopyQ executable with this content is a release before 8.0,
// which keeps copies with the password hint in its history and its files
// (8.0 and later leave them out). The release is read from the version its
// item loader interface carries; false where none is found.
bool copyqKeepsSecrets(std::string_view executable);

// A history in the session that keeps our copies on Wayland: one fed by
// wl-paste (above), or CopyQ before 8.0, which reads the clipboard itself.
struct SessionKeeper {
    // The name people know it by.
    std::string_view name;
    // Whether the session starts it from its own configuration (a wl-paste
    // watcher, which has no settings to turn it off in).
    bool startedBySession;

    bool operator==(const SessionKeeper&) const = default;
};

// The keeper that the process `pid` is or feeds, read from its name and
// arguments and from the executable that argv[0] names (never from the
// process itself, which the program's own Landlock domain forbids).
std::optional<SessionKeeper> sessionKeeperOf(pid_t pid);

// The first such keeper among this user's processes; nullopt where none
// runs. Takes a few milliseconds: it is run off the GUI thread.
std::optional<SessionKeeper> findSessionKeeper();

} // namespace lunotar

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

// The keeper that the process `pid` feeds, if it is a wl-paste of the kind
// above: read from its name and arguments and from the wl-paste file they
// name.
std::optional<WatchingKeeper> watchingKeeperOf(pid_t pid);

// The first keeper fed by a wl-paste of this user that /proc shows, read
// from each process's name and arguments and from the wl-paste file they
// name; nullopt where none runs. Takes a few milliseconds: it is run off the
// GUI thread.
std::optional<WatchingKeeper> findWatchingKeeper();

} // namespace lunotar

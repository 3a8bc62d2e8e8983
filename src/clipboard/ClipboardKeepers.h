#pragma once

#include <QString>
#include <optional>
#include <string_view>
#include <sys/types.h>

namespace lunotar {

// A program that keeps what is copied: a clipboard history, which asks every
// new owner of the clipboard for its text within milliseconds, before anyone
// pastes, writes it to disk and often puts it back on the clipboard once
// that is emptied.
struct ClipboardKeeper {
    // The program's file name, as /proc/PID/exe or /proc/PID/comm show it.
    std::string_view program;
    // The name people know it by.
    std::string_view name;
};

// Which keeper, if any, the program with this executable file name
// (`executable`, the last part of /proc/PID/exe) and command name (`command`,
// /proc/PID/comm, at most 15 characters) is.
std::optional<ClipboardKeeper> keeperNamed(std::string_view executable, std::string_view command);

// The same for a running process, read from /proc; nullopt also where the
// process cannot be seen (gone, another user's, another PID namespace).
std::optional<ClipboardKeeper> keeperOfProcess(pid_t pid);

// Whether /proc shows the process at all, so that keeperOfProcess() could
// tell.
bool processIsVisible(pid_t pid);

} // namespace lunotar

#include "clipboard/SessionKeepers.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace lunotar {

namespace {

// The histories that run under wl-paste, as their own documentation tells
// the user to start them. Measured with Debian's packages: each of them
// keeps our copies in its history and on disk (where wl-paste does not mark
// them).
constexpr std::array keepers{
    // `wl-paste -t text --watch clipman store`: $XDG_DATA_HOME/clipman.json.
    // clipman 1.2 stores what it gets, marked or not.
    WatchingKeeper{"clipman", "clipman", false},
    // `wl-paste --watch cliphist store`: ~/.cache/cliphist/db; leaves out
    // what wl-paste marks as a secret.
    WatchingKeeper{"cliphist", "cliphist", true},
};

constexpr std::string_view pasteProgram = "wl-paste";
// CopyQ reads the clipboard by itself; before 8.0 it keeps copies with the
// password hint (Debian 12's 6.4 does, in X11 and Wayland sessions alike).
constexpr std::string_view copyqProgram = "copyq";
constexpr int copyqHonoursHintFrom = 8;
// Its plugin interface carries its release ("…itemloader/6.4.0").
constexpr std::string_view copyqVersionMark = "com.github.hluk.copyq.itemloader/";
// CopyQ is about 4 MiB.
constexpr off_t largestCopyq = off_t{64} * 1024 * 1024;
// The password hint, as wl-paste looks for it among a copy's types.
constexpr std::string_view passwordHint = "x-kde-passwordManagerHint";
// wl-paste is about 50 KiB; a file far larger under its name is not it.
constexpr off_t largestPaste = off_t{16} * 1024 * 1024;
// More than any wl-paste or copyq command line.
constexpr std::size_t longestArguments = std::size_t{64} * 1024;

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// wl-paste's options (wl-clipboard 2.1 to 2.3) that take a value.
bool takesValue(std::string_view option) {
    return option == "--type" || option == "--seat";
}

// What a wl-paste command line asks for: whether it watches, which
// selection, and the program it runs for each copy.
struct PasteCall {
    bool watches = false;
    bool primary = false;
    std::string_view command;
};

PasteCall readPasteCall(const std::vector<std::string>& arguments) {
    PasteCall call;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "--") {
            if (index + 1 < arguments.size())
                call.command = arguments[index + 1];
            break;
        }
        if (argument.starts_with("--")) {
            const std::string_view option = argument.substr(0, argument.find('='));
            if (option == "--watch")
                call.watches = true;
            else if (option == "--primary")
                call.primary = true;
            else if (takesValue(option) && option.size() == argument.size())
                ++index;
            continue;
        }
        if (argument.size() > 1 && argument.front() == '-') {
            // A cluster of short options; -t and -s take the rest of it or
            // the next argument as their value.
            for (std::size_t at = 1; at < argument.size(); ++at) {
                const char flag = argument[at];
                if (flag == 'w')
                    call.watches = true;
                else if (flag == 'p')
                    call.primary = true;
                else if (flag == 't' || flag == 's') {
                    if (at + 1 == argument.size())
                        ++index;
                    break;
                }
            }
            continue;
        }
        // The first operand: the program to run, with its own arguments.
        call.command = argument;
        break;
    }
    return call;
}

std::string readWhole(int descriptor, std::size_t limit) {
    std::string content;
    std::array<char, std::size_t{64} * 1024> buffer{};
    while (content.size() < limit) {
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return content;
}

struct FileDescriptor {
    int value = -1;
    explicit FileDescriptor(int descriptor)
        : value(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (value >= 0)
            ::close(value);
    }
};

std::string readProcFile(const std::string& path, std::size_t limit) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (file.value < 0)
        return {};
    return readWhole(file.value, limit);
}

std::vector<std::string> splitArguments(const std::string& cmdline) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < cmdline.size()) {
        std::size_t end = cmdline.find('\0', start);
        if (end == std::string::npos)
            end = cmdline.size();
        arguments.emplace_back(cmdline, start, end - start);
        start = end + 1;
    }
    return arguments;
}

// The kernel's name of the process (at most 15 characters). Unlike
// /proc/PID/exe it needs no access to the process itself, which our own
// lock-down takes away for processes outside it.
std::string commandName(const std::string& processDir) {
    std::string command = readProcFile(processDir + "/comm", 64);
    while (!command.empty() && command.back() == '\n')
        command.pop_back();
    return command;
}

// The file that argv[0] names: a path as it stands, a bare name through
// PATH as the session's shell would have found it. Empty where not found.
std::string executablePath(std::string_view program) {
    if (program.empty())
        return {};
    if (program.find('/') != std::string_view::npos)
        return program.front() == '/' ? std::string(program) : std::string();
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        if (!folder.empty()) {
            std::string candidate = std::string(folder) + '/' + std::string(program);
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        folders.remove_prefix(colon + 1);
    }
    return {};
}

// The content of the executable file at `path`; empty where it cannot be
// read or is larger than `limit`.
std::string readExecutable(const std::string& path, off_t limit) {
    if (path.empty())
        return {};
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status = {};
    if (file.value < 0 || ::fstat(file.value, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > limit)
        return {};
    return readWhole(file.value, static_cast<std::size_t>(status.st_size));
}

bool isProcessNumber(const char* name) {
    for (const char* at = name; *at != '\0'; ++at) {
        if (std::isdigit(static_cast<unsigned char>(*at)) == 0)
            return false;
    }
    return *name != '\0';
}

// Whether a copyq command line starts the server: without a command, or
// with the options that name it or its session (`copyq --start-server`,
// `copyq -s work`), not with a command for a running one (`copyq read 0`).
bool isCopyqServer(const std::vector<std::string>& arguments) {
    if (arguments.size() == 1)
        return true;
    const std::string_view first = arguments[1];
    return first == "--start-server" || first == "-s" || first.starts_with("--session");
}

std::optional<SessionKeeper> keeperOfProcess(const std::string& processDir) {
    const std::string command = commandName(processDir);
    if (command != pasteProgram && command != copyqProgram)
        return std::nullopt;
    const std::vector<std::string> arguments =
        splitArguments(readProcFile(processDir + "/cmdline", longestArguments));
    if (arguments.empty())
        return std::nullopt;
    if (command == copyqProgram) {
        // copyq is also its own command line client (`copyq read 0`), which
        // starts and ends at once: only the server keeps copies.
        if (!isCopyqServer(arguments) ||
            !copyqKeepsSecrets(readExecutable(executablePath(arguments.front()), largestCopyq)))
            return std::nullopt;
        return SessionKeeper{"CopyQ", false};
    }
    // The arguments first: reading the executable is the costly part.
    if (!keeperOfWatch(arguments, false))
        return std::nullopt;
    const std::string paste = readExecutable(executablePath(arguments.front()), largestPaste);
    if (const auto keeper = keeperOfWatch(arguments, pasteMarksSecrets(paste)))
        return SessionKeeper{keeper->name, true};
    return std::nullopt;
}

} // namespace

std::optional<WatchingKeeper> keeperOfWatch(const std::vector<std::string>& arguments,
                                            bool pasteMarksSecrets) {
    const PasteCall call = readPasteCall(arguments);
    // A watch of the primary selection never sees the clipboard's copies.
    if (!call.watches || call.primary)
        return std::nullopt;
    for (const WatchingKeeper& keeper : keepers) {
        if (baseName(call.command) != keeper.command)
            continue;
        if (keeper.skipsSecrets && pasteMarksSecrets)
            return std::nullopt;
        return keeper;
    }
    return std::nullopt;
}

bool pasteMarksSecrets(std::string_view executable) {
    return executable.find(passwordHint) != std::string_view::npos;
}

bool copyqKeepsSecrets(std::string_view executable) {
    const std::size_t mark = executable.find(copyqVersionMark);
    if (mark == std::string_view::npos)
        return false;
    int major = 0;
    std::size_t at = mark + copyqVersionMark.size();
    const std::size_t digitsStart = at;
    while (at < executable.size() && at - digitsStart < 4 &&
           std::isdigit(static_cast<unsigned char>(executable[at])) != 0) {
        major = major * 10 + (executable[at] - '0');
        ++at;
    }
    if (at == digitsStart || at >= executable.size() || executable[at] != '.')
        return false;
    return major < copyqHonoursHintFrom;
}

std::optional<SessionKeeper> sessionKeeperOf(pid_t pid) {
    if (pid <= 0)
        return std::nullopt;
    return keeperOfProcess("/proc/" + std::to_string(pid));
}

std::optional<SessionKeeper> findSessionKeeper() {
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return std::nullopt;
    const uid_t user = ::getuid();
    while (const dirent* entry = ::readdir(proc.get())) {
        if (!isProcessNumber(entry->d_name))
            continue;
        const std::string processDir = std::string("/proc/") + entry->d_name;
        struct stat status = {};
        if (::stat(processDir.c_str(), &status) != 0 || status.st_uid != user)
            continue;
        if (auto keeper = keeperOfProcess(processDir))
            return keeper;
    }
    return std::nullopt;
}

} // namespace lunotar

#include "hardening/Landlock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <set>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace lunotar {

namespace {

// Values from the kernel's include/uapi/linux/landlock.h; Debian 12's headers
// (Linux 6.1) stop at ABI 2, so the later ones are spelled out here. The
// kernel ignores nothing silently: a right it does not know makes
// landlock_create_ruleset fail, so each is only asked for at its ABI.
constexpr std::uint64_t fsRefer = 1ULL << 13;    // ABI 2
constexpr std::uint64_t fsTruncate = 1ULL << 14; // ABI 3
constexpr std::uint64_t netBindTcp = 1ULL << 0;  // ABI 4
constexpr std::uint64_t netConnectTcp = 1ULL << 1;
constexpr unsigned createRulesetVersion = 1U << 0;

// The ruleset attribute as of ABI 4 (handled_access_net after the file
// rights); a kernel of ABI 1 to 3 takes the shorter form.
struct RulesetAttributes {
    std::uint64_t handledAccessFs = 0;
    std::uint64_t handledAccessNet = 0;
};

// Every right that changes the file system; reading and executing are not
// among them.
constexpr std::uint64_t writeRightsAbi1 =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM;

// The threads that already run when the restriction comes (Qt's X event
// reader, its D-Bus thread, …) keep the rights they had: Landlock restricts
// the calling thread only (until the kernel's TSYNC flag, after ABI 7). Each
// of them is therefore asked, by a real-time signal that nothing else in the
// program uses, to restrict itself with the same ruleset; the handler makes
// only system calls, which is all a handler may safely do.
std::atomic<int> sharedRuleset{-1};
std::atomic<int> threadsAnswered{0};
std::atomic<int> threadsRestricted{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void restrictCallingThread(int) {
    const int savedErrno = errno;
    const int ruleset = sharedRuleset.load();
    if (ruleset >= 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
        ::syscall(SYS_landlock_restrict_self, ruleset, 0U) == 0) {
        threadsRestricted.fetch_add(1);
    }
    threadsAnswered.fetch_add(1);
    errno = savedErrno;
}

std::vector<pid_t> threadsOfThisProcess() {
    std::vector<pid_t> threads;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return threads;
    }
    while (const dirent* entry = ::readdir(tasks)) {
        const int id = std::atoi(entry->d_name);
        if (id > 0) {
            threads.push_back(id);
        }
    }
    ::closedir(tasks);
    return threads;
}

// Asks every other thread to restrict itself, again for threads that were
// started meanwhile, and waits for the answers (a thread that ends before it
// answers is waited for up to a second). Returns how many are left with their
// rights.
int restrictOtherThreads(int rulesetFd) {
    const int signal = SIGRTMIN + 6;
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = restrictCallingThread;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, &previous) != 0) {
        return static_cast<int>(threadsOfThisProcess().size()) - 1;
    }
    sharedRuleset.store(rulesetFd);
    const pid_t process = ::getpid();
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    std::set<pid_t> asked{self};
    int left = 0;
    for (int round = 0; round < 8; ++round) {
        threadsAnswered.store(0);
        threadsRestricted.store(0);
        int signalled = 0;
        for (const pid_t thread : threadsOfThisProcess()) {
            if (asked.insert(thread).second &&
                ::syscall(SYS_tgkill, process, thread, signal) == 0) {
                ++signalled;
            }
        }
        if (signalled == 0) {
            break;
        }
        const timespec step{0, 1'000'000};
        for (int waited = 0; waited < 1000 && threadsAnswered.load() < signalled; ++waited) {
            ::nanosleep(&step, nullptr);
        }
        left += signalled - threadsRestricted.load();
    }
    sharedRuleset.store(-1);
    ::sigaction(signal, &previous, nullptr);
    return left;
}

void allowWritingExistingFiles(int rulesetFd, const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    landlock_path_beneath_attr rule = {};
    rule.allowed_access = LANDLOCK_ACCESS_FS_WRITE_FILE;
    rule.parent_fd = fd;
    ::syscall(SYS_landlock_add_rule, rulesetFd, LANDLOCK_RULE_PATH_BENEATH, &rule, 0U);
    ::close(fd);
}

int landlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

} // namespace

LandlockOutcome forbid(const LandlockDenial& denial) {
    LandlockOutcome outcome;
    outcome.abi = landlockAbi();
    if (outcome.abi <= 0) {
        outcome.error = errno;
        return outcome;
    }
    RulesetAttributes attributes;
    if (denial.fileWrites) {
        attributes.handledAccessFs = writeRightsAbi1;
        if (outcome.abi >= 2) {
            attributes.handledAccessFs |= fsRefer;
        }
        if (outcome.abi >= 3) {
            attributes.handledAccessFs |= fsTruncate;
        }
    }
    const bool tcpRules = denial.tcp && outcome.abi >= 4;
    if (tcpRules) {
        attributes.handledAccessNet = netBindTcp | netConnectTcp;
    }
    outcome.result =
        denial.tcp && !tcpRules ? LandlockResult::tcpUnrestricted : LandlockResult::restricted;
    if (attributes.handledAccessFs == 0 && attributes.handledAccessNet == 0) {
        // Nothing this kernel could deny: no layer.
        return outcome;
    }
    const std::size_t size =
        outcome.abi >= 4 ? sizeof attributes : sizeof attributes.handledAccessFs;
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0U);
    if (ruleset < 0) {
        outcome.result = LandlockResult::failed;
        outcome.error = errno;
        return outcome;
    }
    const int rulesetFd = static_cast<int>(ruleset);
    // Without a rule every handled right is denied everywhere; each rule
    // gives back only the opening for writing of what already exists there.
    if (denial.fileWrites) {
        for (const std::string& directory : denial.writableFilesBeneath) {
            allowWritingExistingFiles(rulesetFd, directory);
        }
    }
    // Landlock demands it of an unprivileged process; the program starts no
    // program, so gaining privileges through exec is no loss.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, rulesetFd, 0U) != 0) {
        outcome.result = LandlockResult::failed;
        outcome.error = errno;
        ::close(rulesetFd);
        return outcome;
    }
    outcome.unrestrictedThreads = restrictOtherThreads(rulesetFd);
    ::close(rulesetFd);
    return outcome;
}

} // namespace lunotar

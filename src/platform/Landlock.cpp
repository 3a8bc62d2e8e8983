#include "platform/Landlock.h"

#include <cerrno>
#include <cstdint>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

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

int landlockAbi() {
    const long abi = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    return abi < 0 ? 0 : static_cast<int>(abi);
}

} // namespace

LandlockOutcome forbidWrites() {
    LandlockOutcome outcome;
    outcome.abi = landlockAbi();
    if (outcome.abi <= 0) {
        outcome.error = errno;
        return outcome;
    }
    RulesetAttributes attributes;
    attributes.handledAccessFs = writeRightsAbi1;
    if (outcome.abi >= 2) {
        attributes.handledAccessFs |= fsRefer;
    }
    if (outcome.abi >= 3) {
        attributes.handledAccessFs |= fsTruncate;
    }
    std::size_t size = sizeof attributes.handledAccessFs;
    if (outcome.abi >= 4) {
        attributes.handledAccessNet = netBindTcp | netConnectTcp;
        size = sizeof attributes;
    }
    // No rule is added: every handled right is denied everywhere.
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, size, 0U);
    if (ruleset < 0) {
        outcome.result = LandlockResult::failed;
        outcome.error = errno;
        return outcome;
    }
    const int rulesetFd = static_cast<int>(ruleset);
    // Landlock demands it of an unprivileged process; the program starts no
    // program, so gaining privileges through exec is no loss.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::syscall(SYS_landlock_restrict_self, rulesetFd, 0U) != 0) {
        outcome.result = LandlockResult::failed;
        outcome.error = errno;
        ::close(rulesetFd);
        return outcome;
    }
    ::close(rulesetFd);
    outcome.result =
        outcome.abi >= 4 ? LandlockResult::restricted : LandlockResult::restrictedFilesOnly;
    return outcome;
}

} // namespace lunotar

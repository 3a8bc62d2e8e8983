#include "platform/RandomSource.h"

// Linked into the programs that the fault tests run under strace: strace
// can make the getrandom system call fail, but not a draw the vDSO answers.
lunotar::RandomPath lunotar::preferredRandomPath() {
    return RandomPath::getrandomSyscall;
}

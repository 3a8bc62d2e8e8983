#pragma once

#include "platform/RandomSource.h"

namespace lunotar::cli {

// lunotar-cli as a process: settles its hardening (no core, not dumpable,
// Landlock forbids every write and TCP) before it parses anything, then runs
// runCli (cli/Cli.h) on the arguments with standard output through one large
// buffer, and returns the exit status. Its random bytes come through
// randomPath: the program's main passes the best path this process has
// (systemRandomPath()); the fault tests' build passes the system call, which
// strace can make fail.
int runCliProgram(int argc, char** argv, RandomPath randomPath);

} // namespace lunotar::cli

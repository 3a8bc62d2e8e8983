#pragma once

#include "engine/SecureGenerator.h"

#include <iosfwd>
#include <span>
#include <string_view>

namespace lunotar::cli {

// Exit statuses of lunotar-cli.
inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1; // the generator failed, or `out` did
inline constexpr int exitUsage = 2;   // the command line was wrong

// The whole program behind main(): parses `args` (without the program name),
// writes the results to `out` and every message to `err`, and returns the exit
// status. All randomness comes from `random`.
//
// When `out` fails, generation stops at once and exitFailure comes back with
// nothing said: only the owner of the stream knows whether a reader went away
// (quiet) or a disk filled up (worth a message).
int runCli(std::span<const std::string_view> args, const RandomSource& random, std::ostream& out,
           std::ostream& err);

} // namespace lunotar::cli

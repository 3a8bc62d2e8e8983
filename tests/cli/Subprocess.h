#pragma once

#include <string>
#include <vector>

namespace lunotar::testing {

// What a finished child process left behind.
struct ProcessResult {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal number
};

// Runs `argv` (argv[0] a path) with empty standard input, collects both output
// streams and waits for it. `environment` entries of the form NAME=VALUE are
// set in the child, replacing any of the same name.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment = {});

} // namespace lunotar::testing

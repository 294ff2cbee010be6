// Runs a program as a test runs a tool: from an argv vector, never
// through a shell, with its stdout and stderr captured apart.
//
// The command runs in a process group of its own, with every signal at
// its default action and TMPDIR pointing into a private scratch directory
// (unless the options set TMPDIR), which is removed when the command has
// ended; the names the command left there are reported, so that a test
// can check that a tool tidies up after itself, even when it was killed.
#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

namespace corvane::test {

struct CommandOptions {
    std::string input;  // the bytes on its stdin, which is closed behind them
    // Variables added to the environment, or replacing one of the same name.
    std::vector<std::pair<std::string, std::string>> env;
    // At the limit (none when 0) limit_signal goes to the command's process
    // group, and SIGKILL if it has not ended five seconds later.
    std::chrono::milliseconds time_limit{0};
    int limit_signal = SIGKILL;
    // When set, its stdout is this file (opened for writing, not created:
    // /dev/full, a FIFO with a reader...) instead of being captured.
    std::string stdout_path;
    // When set, its stdout is a pipe whose reading end is already closed,
    // as behind `| head -c 0`: every write fails with EPIPE, or SIGPIPE.
    bool stdout_closed = false;
};

struct CommandResult {
    int exit_status = -1;    // its exit status, -1 when a signal ended it
    int signal = 0;          // the signal that ended it, 0 when it exited
    bool timed_out = false;  // the time limit was reached
    std::string out, err;
    std::vector<std::string> tmp_left;  // names left in its private TMPDIR, sorted
};

// Throws std::runtime_error when the program cannot be started at all (not
// found, not executable); what the program itself does is in the result.
CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});

}  // namespace corvane::test

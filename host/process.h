// Running a helper program (the cross linker) the safe way: no shell, an
// environment given in full, its output into a file, and ended by the
// signal cleanup if the tool is interrupted while it runs.
#pragma once

#include <string>
#include <vector>

namespace corvane::host {

struct ProgramRun {
    std::vector<std::string> argv;  // argv[0] is the program's path, not looked up
    std::vector<std::string> env;   // the whole environment, NAME=VALUE
    std::string dir;                // where it runs
    std::string log;                // its stdout and stderr, a file made in dir
};

// Runs the program to its end and returns the wait status (<sys/wait.h>).
// Throws ToolError(exit_system) with the system's error text when it cannot
// be started.
int run_program(const ProgramRun& run);

}  // namespace corvane::host

// The one failure type of the host tools: an exit status and a message of
// one line that names the file and the cause. run_tool prints it.
#pragma once

#include <stdexcept>
#include <string>

#include "host/exit_status.h"

namespace corvane::host {

class ToolError : public std::runtime_error {
public:
    ToolError(int status, const std::string& message) : std::runtime_error(message), status_(status)
    {
    }
    int status() const { return status_; }

private:
    int status_;
};

// A wrong command line (exit_usage) that the usage would have avoided:
// run_tool adds where the usage is, "(TOOL --help gives the usage)".
class UsageError : public ToolError {
public:
    explicit UsageError(const std::string& message) : ToolError(exit_usage, message) {}
};

// "WHAT: CAUSE: the system's text for err", e.g. "k.bin: cannot read: Is a directory".
std::string system_error_text(const std::string& what, const std::string& cause, int err);

}  // namespace corvane::host

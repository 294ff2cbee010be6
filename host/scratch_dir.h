// A private directory for the files of one step (the linker's inputs and
// outputs), under TMPDIR or /tmp, removed with its files when the object
// goes or when a cleanup signal (host/cleanup.h) ends the tool.
#pragma once

#include <string>

namespace corvane::host {

class ScratchDir {
public:
    // Creates PARENT/PREFIX-XXXXXX. Throws ToolError(exit_system) naming
    // TMPDIR (or /tmp) and the system's error text when it cannot.
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace corvane::host

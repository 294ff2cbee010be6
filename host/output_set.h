// The outputs of one run, which appear together or not at all, and never
// at the cost of a file the user had.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace corvane::host {

// Invariant: until commit succeeds, every destination holds what it held
// before the run; new content lives only in staging directories (one per
// output, a short name of its own beside the destination, registered for the
// signal cleanup). The destinations name distinct files (see same_file).
class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Checks dest before anything is written and returns its index. A
    // symbolic link is followed: its target gets the content and the link
    // stays. Throws ToolError(exit_cant_create) when the target exists and
    // is not a regular file or is not writable, or when its directory is
    // not writable.
    size_t add(const std::string& dest);

    // Writes output which's content into its staging directory. Throws
    // ToolError(exit_cant_create) with the system's error text.
    void write(size_t which, const void* data, size_t len);

    // Moves every written output into place. When one cannot be, the ones
    // already moved are taken back and every destination is as it was; then
    // it throws ToolError(exit_cant_create).
    void commit();

private:
    struct Output {
        std::string dest;    // as given, for messages
        std::string target;  // dest with its links followed: the file replaced
        std::string stage;   // staging directory, once written
        mode_t mode = 0;     // the new file's permission bits: the old file's, or by umask
        bool kept = false;   // the old file is in stage/old
        bool placed = false;
        bool keep_stage = false;  // stage/old could not be put back: leave it
    };
    void roll_back(size_t upto, std::string& message);
    std::vector<Output> outputs_;
};

}  // namespace corvane::host

#include "host/scratch_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdlib>

#include "host/cleanup.h"
#include "host/exit_status.h"
#include "host/tool_error.h"

namespace corvane::host {

ScratchDir::ScratchDir(const std::string& prefix)
{
    const char* tmpdir = std::getenv("TMPDIR");
    const bool from_env = tmpdir && *tmpdir;
    const std::string parent = from_env ? tmpdir : "/tmp";
    std::string t = parent + "/" + prefix + "-XXXXXX";
    SignalBlock block;  // no window between making it and registering it
    if (!::mkdtemp(t.data()))
        throw ToolError(exit_system, system_error_text(from_env ? "TMPDIR " + parent : parent,
                                                       "cannot create a scratch directory", errno));
    try {
        register_dir(t);
    } catch (...) {
        remove_dir_and_files(t.c_str());
        throw;
    }
    path_ = t;
}

ScratchDir::~ScratchDir() { remove_registered_dir(path_); }

}  // namespace corvane::host

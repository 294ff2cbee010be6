#include "host/tool_main.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/cleanup.h"
#include "host/exit_status.h"
#include "host/tool_error.h"

namespace corvane::host {

std::string system_error_text(const std::string& what, const std::string& cause, int err)
{
    return what + ": " + cause + ": " + std::strerror(err);
}

int run_tool(const char* tool, const std::function<int()>& body)
{
    int status = exit_internal;
    // No allocation on these paths: after bad_alloc there may be no memory
    // left for building a message.
    // A closed pipe on stdout (`| head`) is a failed write like any other:
    // EPIPE, one line and exit_cant_create, not a silent death by SIGPIPE
    // (corvane-board still writes its report).
    std::signal(SIGPIPE, SIG_IGN);
    try {
        install_cleanup_handlers();
        status = body();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s (%s --help gives the usage)\n", tool, e.what(), tool);
        status = e.status();
    } catch (const ToolError& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
        status = e.status();
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", tool);
        status = exit_system;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: internal error: %s\n", tool, e.what());
        status = exit_internal;
    } catch (...) {
        std::fprintf(stderr, "%s: internal error\n", tool);
        status = exit_internal;
    }
    // An earlier failed write leaves the error flag but not its errno.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = flushed ? 0 : errno;
    if (!flushed || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: standard output: cannot write: %s\n", tool,
                     err ? std::strerror(err) : "write error");
        status = exit_cant_create;
    }
    return status;
}

}  // namespace corvane::host

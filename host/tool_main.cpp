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

void print_line(const char* tool, std::initializer_list<const char*> text)
{
    std::fputs(tool, stderr);
    std::fputs(": ", stderr);
    for (const char* t : text)
        for (; *t; ++t) {
            const auto c = static_cast<unsigned char>(*t);
            if (c == '\n')
                std::fputs("\\n", stderr);
            else if (c == '\t')
                std::fputs("\\t", stderr);
            else if (c < 0x20 || c == 0x7f)
                std::fprintf(stderr, "\\%03o", c);
            else
                std::fputc(c, stderr);
        }
    std::fputc('\n', stderr);
}

int run_tool(const char* tool, const std::function<int()>& body)
{
    int status = exit_internal;
    // A closed pipe on stdout (`| head`) is a failed write like any other:
    // EPIPE, one line and exit_cant_create, not a silent death by SIGPIPE
    // (corvane-board still writes its report).
    std::signal(SIGPIPE, SIG_IGN);
    // No allocation on these paths: after bad_alloc there may be no memory
    // left for building a message.
    try {
        install_cleanup_handlers();
        status = body();
    } catch (const UsageError& e) {
        print_line(tool, {e.what(), " (", tool, " --help gives the usage)"});
        status = e.status();
    } catch (const ToolError& e) {
        print_line(tool, {e.what()});
        status = e.status();
    } catch (const std::bad_alloc&) {
        print_line(tool, {"out of memory"});
        status = exit_system;
    } catch (const std::exception& e) {
        print_line(tool, {"internal error: ", e.what()});
        status = exit_internal;
    } catch (...) {
        print_line(tool, {"internal error"});
        status = exit_internal;
    }
    // An earlier failed write leaves the error flag but not its errno.
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int err = flushed ? 0 : errno;
    if (!flushed || std::ferror(stdout)) {
        print_line(tool,
                   {"standard output: cannot write: ", err ? std::strerror(err) : "write error"});
        status = exit_cant_create;
    }
    return status;
}

}  // namespace corvane::host

#include "host/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/exit_status.h"
#include "host/tool_error.h"

namespace corvane::host {

namespace {

struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
};

[[noreturn]] void cannot_read(const std::string& path, int err)
{
    throw ToolError(exit_no_input, system_error_text(path, "cannot read", err));
}

}  // namespace

Bytes read_bounded(const std::string& path, size_t limit)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        cannot_read(path, errno);
    Fd guard{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        cannot_read(path, errno);
    if (S_ISDIR(st.st_mode))
        cannot_read(path, EISDIR);

    const size_t want = limit + 1;
    // A regular file's size gives the buffer at once (one byte more shows
    // whether it has grown); other files grow it step by step.
    const size_t start_size = 64 * 1024;
    Bytes out(S_ISREG(st.st_mode) ? std::min<uint64_t>(uint64_t(st.st_size), limit) + 1
                                  : std::min(want, start_size));
    size_t have = 0;
    for (;;) {
        if (have == out.size()) {
            if (have == want)
                break;
            out.resize(std::min(want, std::max(2 * have, start_size)));
        }
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            cannot_read(path, errno);
        if (n == 0)
            break;
        have += size_t(n);
    }
    out.resize(have);
    return out;
}

}  // namespace corvane::host

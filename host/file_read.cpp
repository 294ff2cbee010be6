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

Bytes read_bounded(const std::string& path, size_t limit, const HeadCheck& head)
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
    // The buffer is reserved once: a regular file's size (one byte more
    // shows whether it has grown), any other file's bound. It grows within
    // that without a copy, and only the pages read into are touched, so a
    // file refused by its head costs no more than the head.
    const size_t step = 64 * 1024;
    Bytes out;
    out.reserve(S_ISREG(st.st_mode) ? std::min<uint64_t>(uint64_t(st.st_size), limit) + 1 : want);
    size_t have = 0;
    bool head_checked = !head.check;
    if (!head_checked && head.bytes == 0) {
        head.check({});
        head_checked = true;
    }
    for (;;) {
        if (have == out.size()) {
            if (have == want)
                break;
            if (have == out.capacity())
                out.reserve(want);  // a regular file that has grown
            out.resize(std::min({want, out.capacity(), std::max(2 * have, step)}));
        }
        // Nothing beyond the head is read before it is checked.
        const size_t room = out.size() - have;
        const size_t ask = head_checked ? room : std::min(room, head.bytes - have);
        const ssize_t n = ::read(fd, out.data() + have, ask);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            cannot_read(path, errno);
        have += size_t(std::max<ssize_t>(n, 0));
        if (!head_checked && (have == head.bytes || n == 0)) {
            head_checked = true;
            head.check(std::span<const uint8_t>(out.data(), have));
        }
        if (n == 0)
            break;
    }
    out.resize(have);
    return out;
}

}  // namespace corvane::host

#include "host/output_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host/cleanup.h"
#include "host/exit_status.h"
#include "host/file_identity.h"
#include "host/tool_error.h"

namespace corvane::host {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void cannot_write(const std::string& dest, int err)
{
    throw ToolError(exit_cant_create, system_error_text(dest, "cannot write", err));
}

std::string directory_of(const std::string& path)
{
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : ".";
}

const char* kind_of(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    default: return "a special file";
    }
}

// Refuses a target that exists and is anything but a regular file.
// Returns whether it exists.
bool check_target(const std::string& dest, const std::string& target, struct stat& st)
{
    if (::lstat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            cannot_write(dest, errno);
        return false;
    }
    if (S_ISLNK(st.st_mode))
        cannot_write(dest, ELOOP);
    if (!S_ISREG(st.st_mode))
        throw ToolError(exit_cant_create, dest + ": cannot write: it is " + kind_of(st.st_mode) +
                                              ", not a regular file");
    return true;
}

}  // namespace

OutputSet::~OutputSet()
{
    for (const Output& o : outputs_) {
        if (o.stage.empty())
            continue;
        if (o.keep_stage)
            unregister_dir(o.stage);
        else
            remove_registered_dir(o.stage);
    }
}

size_t OutputSet::add(const std::string& dest)
{
    Output o;
    o.dest = dest;
    o.target = follow_links(dest);
    const fs::path name = fs::path(o.target).filename();
    if (name.empty() || name == "." || name == "..")
        cannot_write(dest, EISDIR);
    struct stat st {};
    if (check_target(dest, o.target, st)) {
        if (::access(o.target.c_str(), W_OK) != 0)
            cannot_write(dest, errno);
        o.mode = st.st_mode & 0777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        o.mode = 0666 & ~mask;
    }
    const std::string dir = directory_of(o.target);
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        throw ToolError(exit_cant_create, system_error_text(dest, "cannot write in " + dir, errno));
    outputs_.push_back(std::move(o));
    return outputs_.size() - 1;
}

void OutputSet::write(size_t which, const void* data, size_t len)
{
    Output& o = outputs_.at(which);
    if (!o.stage.empty())
        throw ToolError(exit_internal, o.dest + ": written twice");
    {
        std::string stage = directory_of(o.target) + "/.corvane-XXXXXX";
        SignalBlock block;  // no window between making it and registering it
        if (!::mkdtemp(stage.data()))
            cannot_write(o.dest, errno);
        try {
            register_dir(stage);
        } catch (...) {
            ::rmdir(stage.c_str());
            throw;
        }
        o.stage = stage;
    }
    const std::string file = o.stage + "/new";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        cannot_write(o.dest, errno);
    const auto* p = static_cast<const unsigned char*>(data);
    int err = 0;
    while (len > 0 && !err) {
        const ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno != EINTR)
            err = errno;
        if (n > 0) {
            p += n;
            len -= size_t(n);
        }
    }
    // The content reaches the disk before the rename can make it the file.
    if (!err && (::fchmod(fd, o.mode) != 0 || ::fsync(fd) != 0))
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err)
        cannot_write(o.dest, err);
}

void OutputSet::commit()
{
    // A signal waits until every output is in place or every destination
    // is as it was.
    SignalBlock block;
    std::vector<bool> existed;
    for (const Output& o : outputs_) {
        if (o.stage.empty())
            throw ToolError(exit_internal, o.dest + ": never written");
        struct stat st {};
        existed.push_back(check_target(o.dest, o.target, st));
    }
    for (size_t i = 0; i < outputs_.size(); ++i) {
        Output& o = outputs_[i];
        const std::string old = o.stage + "/old";
        // Each old file but the last output's stays in reach until all are
        // in place: a hard link, or, where the file system has none, the file
        // moved aside. The last needs none: nothing can fail after it.
        if (existed[i] && i + 1 < outputs_.size()) {
            if (::link(o.target.c_str(), old.c_str()) != 0 &&
                ::rename(o.target.c_str(), old.c_str()) != 0) {
                std::string message = system_error_text(
                    o.dest, "cannot keep the earlier file while replacing it", errno);
                roll_back(i, message);
                throw ToolError(exit_cant_create, message);
            }
            o.kept = true;
        }
        if (::rename((o.stage + "/new").c_str(), o.target.c_str()) != 0) {
            std::string message = system_error_text(o.dest, "cannot write", errno);
            roll_back(i, message);
            throw ToolError(exit_cant_create, message);
        }
        o.placed = true;
    }
}

// Puts back outputs 0..upto: the old file where one was kept, no file where
// there was none.
void OutputSet::roll_back(size_t upto, std::string& message)
{
    for (size_t j = upto + 1; j-- > 0;) {
        Output& o = outputs_[j];
        if (o.kept) {
            const std::string old = o.stage + "/old";
            if (::rename(old.c_str(), o.target.c_str()) != 0) {
                o.keep_stage = true;
                message += "; the earlier " + o.target + " is kept as " + old;
            }
        } else if (o.placed) {
            ::unlink(o.target.c_str());
        }
        o.kept = o.placed = false;
    }
}

}  // namespace corvane::host

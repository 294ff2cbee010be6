#include "host/cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "host/exit_status.h"
#include "host/tool_error.h"

namespace corvane::host {

namespace {

// The table the handler walks. Invariant: it is changed only while the
// cleanup signals are blocked, so the handler never sees a half-written
// entry; a slot is in use exactly when its path is not empty.
struct Registry {
    static constexpr int slots = 16;
    char dirs[slots][PATH_MAX];
    pid_t child;
};
Registry registry;

// The signals that end a tool from outside: an interrupt or quit from the
// terminal, a kill, a closed terminal or ssh session.
const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

sigset_t cleanup_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanup_signals)
        sigaddset(&set, sig);
    return set;
}

namespace {

void on_signal(int sig)
{
    const int saved_errno = errno;
    if (registry.child > 0) {
        ::kill(registry.child, SIGKILL);
        ::waitpid(registry.child, nullptr, 0);
    }
    for (auto& dir : registry.dirs)
        if (dir[0])
            remove_dir_and_files(dir);
    // The default action, delivered once the handler's mask is lifted.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    errno = saved_errno;
}

}  // namespace

void install_cleanup_handlers()
{
    for (int sig : cleanup_signals) {
        struct sigaction old {};
        ::sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = on_signal;
        // Every cleanup signal waits while the handler runs.
        sa.sa_mask = cleanup_signal_set();
        ::sigaction(sig, &sa, nullptr);
    }
}

SignalBlock::SignalBlock()
{
    const sigset_t set = cleanup_signal_set();
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }

void register_dir(const std::string& dir)
{
    SignalBlock block;
    if (dir.size() < PATH_MAX)
        for (auto& slot : registry.dirs)
            if (!slot[0]) {
                std::memcpy(slot, dir.c_str(), dir.size() + 1);
                return;
            }
    // The caller removes what it made; a full table is a fault of the tool.
    throw ToolError(exit_internal, dir + ": too many temporary directories at once");
}

void remove_registered_dir(const std::string& dir)
{
    SignalBlock block;
    remove_dir_and_files(dir.c_str());
    unregister_dir(dir);
}

void unregister_dir(const std::string& dir)
{
    SignalBlock block;
    for (auto& slot : registry.dirs)
        if (dir == slot)
            slot[0] = 0;
}

void register_child(pid_t pid)
{
    SignalBlock block;
    registry.child = pid;
}

void remove_dir_and_files(const char* dir)
{
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        // Removing entries while reading the directory may hide others from
        // the same pass; a pass that removes nothing ends it.
        for (bool removed = true; removed;) {
            removed = false;
            ::lseek(fd, 0, SEEK_SET);
            alignas(dirent64) char buf[4096];
            ssize_t n;
            while ((n = ::getdents64(fd, buf, sizeof buf)) > 0)
                for (ssize_t at = 0; at < n;) {
                    const auto* d = reinterpret_cast<const dirent64*>(buf + at);
                    at += d->d_reclen;
                    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
                        continue;
                    removed |= ::unlinkat(fd, d->d_name, 0) == 0;
                }
        }
        ::close(fd);
    }
    ::rmdir(dir);
}

}  // namespace corvane::host

#include "tests/support/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "tests/support/files.h"

extern char** environ;

namespace corvane::test {

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("run_command: " + what + ": " + std::strerror(errno));
}

// Both ends close on exec; the child's end is dup2'ed onto 0, 1 or 2.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe()
    {
        if (::pipe2(fd, O_CLOEXEC) != 0)
            fail("pipe");
    }
    ~Pipe()
    {
        close(0);
        close(1);
    }
    void close(int end)
    {
        if (fd[end] >= 0)
            ::close(fd[end]);
        fd[end] = -1;
    }
};

// SIGPIPE ignored while the command runs, so that a command that leaves its
// stdin unread ends the write with EPIPE instead of ending the test.
struct PipeSignalIgnored {
    struct sigaction saved {};
    PipeSignalIgnored()
    {
        struct sigaction ign {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        ::sigaction(SIGPIPE, &ign, &saved);
    }
    ~PipeSignalIgnored() { ::sigaction(SIGPIPE, &saved, nullptr); }
};

std::vector<std::string> environment(const CommandOptions& o, const std::optional<ScratchDir>& tmp)
{
    std::vector<std::pair<std::string, std::string>> add = o.env;
    if (tmp)
        add.emplace_back("TMPDIR", tmp->path().string());
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var(*e);
        bool replaced = false;
        for (const auto& [name, value] : add)
            replaced = replaced || var.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            env.push_back(var);
    }
    for (const auto& [name, value] : add)
        env.push_back(name + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (auto& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

[[noreturn]] void exec_child(char** argv, char** envp, int in, int out, int err, int report)
{
    ::setpgid(0, 0);
    for (int s = 1; s < NSIG; ++s)
        ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (::dup2(in, 0) >= 0 && ::dup2(out, 1) >= 0 && ::dup2(err, 2) >= 0)
        ::execvpe(argv[0], argv, envp);
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

// Reads what is there; false at the end of the stream.
bool drain(int fd, std::string& into)
{
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& o)
{
    if (argv.empty())
        throw std::invalid_argument("run_command: no program");
    bool own_tmpdir = true;
    for (const auto& [name, value] : o.env)
        own_tmpdir = own_tmpdir && name != "TMPDIR";
    std::optional<ScratchDir> tmp;
    if (own_tmpdir)
        tmp.emplace("corvane-command");
    std::vector<std::string> args = argv, env = environment(o, tmp);
    std::vector<char*> argp = pointers(args), envp = pointers(env);

    Pipe in, out, err, report;
    int out_fd = out.fd[1];
    if (!o.stdout_path.empty()) {
        out_fd = ::open(o.stdout_path.c_str(), O_WRONLY | O_CLOEXEC);
        if (out_fd < 0)
            fail("cannot open " + o.stdout_path);
        out.close(0);
    }
    if (o.stdout_closed)
        out.close(0);
    const PipeSignalIgnored ignored;
    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork");
    if (pid == 0)
        exec_child(argp.data(), envp.data(), in.fd[0], out_fd, err.fd[1], report.fd[1]);
    ::setpgid(pid, pid);  // as the child does, whichever runs first
    if (out_fd != out.fd[1])
        ::close(out_fd);
    in.close(0);
    out.close(1);
    err.close(1);
    report.close(1);

    CommandResult r;
    int status = 0;
    int exec_errno = 0;
    if (::read(report.fd[0], &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
        ::waitpid(pid, &status, 0);
        errno = exec_errno;
        fail("cannot run " + argv[0]);
    }

    for (int fd : {in.fd[1], out.fd[0], err.fd[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (o.input.empty())
        in.close(1);
    size_t written = 0;
    // At the limit: limit_signal, then SIGKILL five seconds on.
    enum { running, signalled, killed } stage = o.time_limit.count() > 0 ? running : killed;
    Clock::time_point deadline = Clock::now() + o.time_limit;
    bool reaped = false;
    // A command may leave a process of its group holding the pipes open;
    // once the command itself has ended, what is left of its group is killed.
    while (!reaped || out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out.fd[0] >= 0)
            fds[n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0)
            fds[n++] = {err.fd[0], POLLIN, 0};
        if (in.fd[1] >= 0)
            fds[n++] = {in.fd[1], POLLOUT, 0};
        // Until it is reaped the command is looked at every few milliseconds.
        int wait_ms = reaped ? -1 : n == 0 ? 1 : 10;
        if (!reaped && stage != killed) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait_ms = std::clamp<int>(int(left.count()), 0, wait_ms);
        }
        if (::poll(fds, n, wait_ms) < 0 && errno != EINTR)
            fail("poll");
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in.fd[1]) {
                const ssize_t w =
                    ::write(in.fd[1], o.input.data() + written, o.input.size() - written);
                if (w > 0)
                    written += size_t(w);
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == o.input.size())
                    in.close(1);
            } else if (fds[i].fd == out.fd[0]) {
                if (!drain(out.fd[0], r.out))
                    out.close(0);
            } else if (!drain(err.fd[0], r.err)) {
                err.close(0);
            }
        }
        if (!reaped && ::waitpid(pid, &status, WNOHANG) == pid) {
            reaped = true;
            ::kill(-pid, SIGKILL);
            in.close(1);
        }
        if (!reaped && stage != killed && Clock::now() >= deadline) {
            r.timed_out = true;
            const bool first = stage == running;
            ::kill(-pid, first ? o.limit_signal : SIGKILL);
            stage = first && o.limit_signal != SIGKILL ? signalled : killed;
            deadline = Clock::now() + std::chrono::seconds(5);
        }
    }
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (tmp)
        r.tmp_left = tmp->listing();
    return r;
}

}  // namespace corvane::test

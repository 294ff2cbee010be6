#include "host/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "host/cleanup.h"
#include "host/exit_status.h"
#include "host/tool_error.h"

namespace corvane::host {

namespace {

std::vector<char*> pointers(const std::vector<std::string>& strings)
{
    std::vector<char*> p;
    for (const auto& s : strings)
        p.push_back(const_cast<char*>(s.c_str()));
    p.push_back(nullptr);
    return p;
}

// posix_spawn's attribute and file-action records, released on every path.
struct SpawnSetup {
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    SpawnSetup()
    {
        posix_spawnattr_init(&attr);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
    }
};

}  // namespace

int run_program(const ProgramRun& run)
{
    SpawnSetup s;
    // The child starts with no signal blocked and the cleanup signals and
    // SIGPIPE at their default actions, whatever the tool has installed or
    // ignored.
    sigset_t none, cleanup = cleanup_signal_set();
    sigemptyset(&none);
    sigaddset(&cleanup, SIGPIPE);
    posix_spawnattr_setsigmask(&s.attr, &none);
    posix_spawnattr_setsigdefault(&s.attr, &cleanup);
    posix_spawnattr_setflags(&s.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addchdir_np(&s.actions, run.dir.c_str());
    posix_spawn_file_actions_addopen(&s.actions, 1, run.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&s.actions, 1, 2);
    posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);

    const auto argv = pointers(run.argv);
    const auto env = pointers(run.env);
    pid_t pid = 0;
    {
        // Registered before a signal can be taken, so the handler ends it.
        SignalBlock block;
        const int err = posix_spawn(&pid, argv[0], &s.actions, &s.attr, argv.data(), env.data());
        if (err != 0)
            throw ToolError(exit_system, system_error_text(run.argv[0], "cannot run", err));
        register_child(pid);
    }
    // Wait without reaping, so that the handler never ends a process id the
    // system may already have given to another process.
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    SignalBlock block;
    register_child(0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace corvane::host

// run_tool: one line and the convention's status for every failure, a lost
// standard output included; SIGINT, SIGTERM, SIGHUP and SIGQUIT remove
// what is registered and end the process with the signal.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <new>

#include "host/cleanup.h"
#include "host/exit_status.h"
#include "host/output_set.h"
#include "host/scratch_dir.h"
#include "host/tool_error.h"
#include "host/tool_main.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using host::exit_cant_create;
using host::exit_data;
using host::exit_insn_limit;
using host::exit_internal;
using host::exit_system;
using host::OutputSet;
using host::register_child;
using host::run_tool;
using host::ToolError;

// Runs fn in a child process with stdout to out_path and stderr to err;
// returns the wait status.
template <typename Fn>
int in_child(Fn fn, const std::string& out_path, const std::string& err_path)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT leaves no core file
        std::freopen(out_path.c_str(), "w", stdout);
        std::freopen(err_path.c_str(), "w", stderr);
        const int r = fn();
        std::fflush(stderr);  // reopened onto a file, it is buffered
        ::_exit(r);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct ToolCase {
    const char* name;
    int (*body)();
    const char* out;  // where stdout goes; null: a file
    int status;
    const char* err;  // all of stderr
};

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

const ToolCase tool_cases[] = {
    {"success", [] { return std::puts("built"), 0; }, nullptr, 0, ""},
    {"run_outcome", [] { return exit_insn_limit; }, nullptr, exit_insn_limit, ""},
    {"tool_error", []() -> int { throw ToolError(exit_data, "k.bin: the kernel is empty"); },
     nullptr, exit_data, "tool: k.bin: the kernel is empty\n"},
    {"usage_error", []() -> int { throw host::UsageError("unknown option --out"); }, nullptr,
     host::exit_usage, "tool: unknown option --out (tool --help gives the usage)\n"},
    {"control_characters_shown",
     []() -> int { throw ToolError(host::exit_no_input, "a\nb\tc\001\177.bin: cannot read"); },
     nullptr, host::exit_no_input, "tool: a\\nb\\tc\\001\\177.bin: cannot read\n"},
    {"out_of_memory", []() -> int { throw std::bad_alloc(); }, nullptr, exit_system,
     "tool: out of memory\n"},
    {"other_exception", []() -> int { throw std::logic_error("no layout"); }, nullptr,
     exit_internal, "tool: internal error: no layout\n"},
    {"not_an_exception", []() -> int { throw 7; }, nullptr, exit_internal,
     "tool: internal error\n"},
    {"full_stdout", [] { return std::puts("built"), 0; }, "/dev/full", exit_cant_create,
     "tool: standard output: cannot write: No space left on device\n"},
    {"lost_stdout_after_a_flush",
     [] {
         std::puts("built");
         std::fflush(stdout);
         return 0;
     },
     "/dev/full", exit_cant_create, "tool: standard output: cannot write: write error\n"},
};

class RunTool : public ScratchTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(RunTool, GivesOneLineAndTheStatus)
{
    const ToolCase& c = GetParam();
    const int status = in_child(
        [&] {
            char name[] = "tool";
            char* argv[] = {name, nullptr};
            return run_tool(argv[0], c.body);
        },
        c.out ? c.out : path("out"), path("err"));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_EQ(read_text(dir / "err"), c.err);
}

INSTANTIATE_TEST_SUITE_P(Bodies, RunTool, ::testing::ValuesIn(tool_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SignalCase {
    const char* name;
    int sig;
    bool ignored_before;  // the signal was ignored when the tool started
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase signal_cases[] = {
    {"sigint", SIGINT, false},        {"sigterm", SIGTERM, false},
    {"sighup", SIGHUP, false},        {"sigquit", SIGQUIT, false},
    {"ignored_sigint", SIGINT, true}, {"ignored_sighup", SIGHUP, true},  // as under nohup
};

class Signal : public ScratchTest, public ::testing::WithParamInterface<SignalCase> {};

// The child makes a scratch directory, a staged output and a child of its
// own, then receives the signal.
TEST_P(Signal, RemovesWhatIsRegisteredAndEndsWithTheSignal)
{
    const SignalCase& c = GetParam();
    fs::create_directory(dir / "tmp");
    fs::create_directory(dir / "out");
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const int status = in_child(
        [&] {
            ::setenv("TMPDIR", path("tmp").c_str(), 1);
            if (c.ignored_before)
                std::signal(c.sig, SIG_IGN);
            return run_tool("tool", [&] {
                host::ScratchDir scratch("tool");
                write_text(fs::path(scratch.path()) / "payload", "scratch");
                OutputSet out;
                out.write(out.add(path("out/loader.elf")), "new", 3);
                const pid_t sleeper = ::fork();
                if (sleeper == 0) {
                    ::execl("/bin/sleep", "sleep", "60", nullptr);
                    ::_exit(127);
                }
                register_child(sleeper);
                ::write(pipe_fds[1], &sleeper, sizeof sleeper);
                ::kill(::getpid(), c.sig);
                ::kill(sleeper, SIGKILL);
                ::waitpid(sleeper, nullptr, 0);
                register_child(0);
                return 0;
            });
        },
        path("stdout"), path("stderr"));
    pid_t sleeper = 0;
    ASSERT_EQ(::read(pipe_fds[0], &sleeper, sizeof sleeper), ssize_t(sizeof sleeper));
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    if (c.ignored_before) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.sig);
    }
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    // The child's own child is gone (ended and waited for).
    EXPECT_NE(::kill(sleeper, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, Signal, ::testing::ValuesIn(signal_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

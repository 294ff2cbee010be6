// The subprocess runner that the tools' tests stand on: exit status or
// signal, the two output streams apart and whole, stdin, the environment,
// the time limit, and nothing of the command left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

struct CommandCase {
    const char* name;
    std::vector<std::string> argv;
    CommandOptions options;
    int exit_status, signal;
    std::string out, err;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, EndsAndOutputsAsExpected)
{
    const CommandCase& c = GetParam();
    const CommandResult r = run_command(c.argv, c.options);
    EXPECT_EQ(r.exit_status, c.exit_status);
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.timed_out, c.options.time_limit.count() > 0);
    EXPECT_EQ(r.out.size(), c.out.size());
    EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
    EXPECT_TRUE(r.err == c.err) << r.err.substr(0, 200);
    EXPECT_TRUE(r.tmp_left.empty());
}

CommandOptions with_input(std::string input)
{
    CommandOptions o;
    o.input = std::move(input);
    return o;
}

CommandOptions with_env(std::string name, std::string value)
{
    CommandOptions o;
    o.env = {{std::move(name), std::move(value)}};
    return o;
}

CommandOptions with_limit(int signal)
{
    CommandOptions o;
    o.time_limit = 200ms;
    o.limit_signal = signal;
    return o;
}

const std::string mib(1 << 20, '\0');

INSTANTIATE_TEST_SUITE_P(
    Runs, Command,
    ::testing::Values(
        CommandCase{"exit_status", {"sh", "-c", "exit 3"}, {}, 3, 0, "", ""},
        CommandCase{"signal", {"sh", "-c", "kill -TERM $$"}, {}, -1, SIGTERM, "", ""},
        CommandCase{
            "streams_apart", {"sh", "-c", "printf out; printf err >&2"}, {}, 0, 0, "out", "err"},
        // Each stream far beyond a pipe's buffer, written one after the other.
        CommandCase{"streams_whole",
                    {"sh", "-c", "head -c 1048576 /dev/zero; head -c 1048576 /dev/zero >&2"},
                    {},
                    0,
                    0,
                    mib,
                    mib},
        CommandCase{"input",
                    {"cat"},
                    with_input(std::string("in\0put", 6)),
                    0,
                    0,
                    std::string("in\0put", 6),
                    ""},
        CommandCase{"input_unread", {"true"}, with_input(mib), 0, 0, "", ""},
        CommandCase{"no_input_is_empty", {"wc", "-c"}, {}, 0, 0, "0\n", ""},
        CommandCase{"environment_added",
                    {"sh", "-c", "printf %s \"$CORVANE_TEST_VALUE\""},
                    with_env("CORVANE_TEST_VALUE", "a b"),
                    0,
                    0,
                    "a b",
                    ""},
        CommandCase{"environment_replaced",
                    {"sh", "-c", "printf %s \"$HOME\""},
                    with_env("HOME", "/nowhere"),
                    0,
                    0,
                    "/nowhere",
                    ""},
        CommandCase{"limit_kills", {"sleep", "30"}, with_limit(SIGKILL), -1, SIGKILL, "", ""},
        // A command started with SIGINT ignored would not end here.
        CommandCase{"limit_interrupts", {"sleep", "30"}, with_limit(SIGINT), -1, SIGINT, "", ""},
        // The background sleep holds stdout open; it goes with the command.
        CommandCase{
            "group_ends_with_it", {"sh", "-c", "sleep 30 & printf done"}, {}, 0, 0, "done", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandTmpdir, PrivateReportedAndRemoved)
{
    const CommandResult r =
        run_command({"sh", "-c", "printf %s \"$TMPDIR\"; mkdir \"$TMPDIR/d\"; : >\"$TMPDIR/f\""});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.tmp_left, (std::vector<std::string>{"d", "f"}));
    EXPECT_EQ(fs::path(r.out).parent_path(), fs::temp_directory_path());
    EXPECT_FALSE(fs::exists(r.out));
}

TEST(CommandTmpdir, GivenOneIsKept)
{
    const ScratchDir mine;
    CommandOptions o;
    o.env = {{"TMPDIR", mine.path().string()}};
    const CommandResult r = run_command({"sh", "-c", ": >\"$TMPDIR/f\""}, o);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_TRUE(r.tmp_left.empty());
    EXPECT_EQ(mine.listing(), std::vector<std::string>{"f"});
}

TEST(CommandStart, MissingProgramThrows)
{
    EXPECT_THROW(run_command({"/nonexistent/corvane-no-such-tool"}), std::runtime_error);
}

// A scratch directory lies under TMPDIR and goes with everything in it,
// however its permissions were left.
TEST(Scratch, UnderTmpdirAndRemovedWhole)
{
    const ScratchDir outer;
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved ? saved : "";
    ::setenv("TMPDIR", outer.path().c_str(), 1);
    fs::path inner_path;
    {
        ScratchDir inner("scratch");
        inner_path = inner.path();
        fs::create_directories(inner / "a/b");
        write_text(inner / "a/b/f", "x");
        fs::permissions(inner / "a", fs::perms::owner_read | fs::perms::owner_exec);
        ScratchDir moved(std::move(inner));
        EXPECT_EQ(moved.path(), inner_path);
    }
    if (saved)
        ::setenv("TMPDIR", restore.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(inner_path.parent_path(), outer.path());
    EXPECT_EQ(inner_path.filename().string().rfind("scratch-", 0), 0u);
    EXPECT_TRUE(outer.listing().empty());
}

}  // namespace
}  // namespace corvane::test

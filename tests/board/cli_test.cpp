// corvane-board as a subprocess: the exit status of each way a run ends,
// the console bytes on stdout, one summary line on stderr, numbers as
// decimal or 0x hex, the --help text, and the JSON report: what it holds
// and how it replaces the file it names.
#include "host/exit_status.h"
#include "tests/board/elf_file.h"
#include "tests/board/expected_results.h"
#include "tests/board/program_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;
using test::ScratchTest;

const std::string tool = std::string(CORVANE_BIN_DIR) + "/corvane-board";

CommandResult run_cli(std::vector<std::string> args)
{
    args.insert(args.begin(), tool);
    return test::run_command(args);
}

std::string prog(const char* name) { return program_path(name); }

struct CliCase {
    const char* name;
    std::vector<std::string> args;
    // In the cases below 0 is kernel entered, 1 halted, 2 a fault, 3 the instruction limit, and 64
    // a usage error or an image that does not load.
    int status;
    std::string out;  // expected stdout, exactly
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public ::testing::TestWithParam<CliCase> {};

TEST_P(Cli, ExitStatusConsoleAndOneSummaryLine)
{
    const CliCase& c = GetParam();
    const CommandResult r = run_cli(c.args);
    EXPECT_EQ(r.exit_status, c.status) << "stderr: " << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.rfind("corvane-board: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.tmp_left.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Cli,
    ::testing::Values(
        CliCase{"kernel_entered", {prog("kernel")}, host::exit_success, ""},
        // Entered, then the kernel halts: the run still counts as reaching the kernel.
        CliCase{"kernel_run_on", {prog("kernel"), "--run-kernel"}, host::exit_success, "K"},
        CliCase{"halted", {prog("regs")}, host::exit_halted, ""},
        CliCase{
            "halted_at_link_address", {prog("regs"), "--at", "0x82000000"}, host::exit_halted, ""},
        CliCase{"console_bytes_as_sent",
                {prog("uart_hello")},
                host::exit_halted,
                std::string(hello_text)},
        CliCase{"fault", {prog("faults"), "--args", "0,0,0,0"}, host::exit_fault, ""},
        CliCase{"fault_with_small_ram",
                {prog("faults"), "--args", "6,0,0,0", "--ram", "64"},
                host::exit_fault,
                ""},
        CliCase{"instruction_limit",
                {prog("halt"), "--args", "3,0,0,0", "--max-insns", "1000"},
                host::exit_insn_limit,
                ""},
        CliCase{"status_option", {prog("regs"), "--status", "0x0040ff13"}, host::exit_halted, ""},
        CliCase{"records_option",
                {prog("uart_hello"), "--records", "0"},
                host::exit_halted,
                std::string(hello_text)}),
    [](const auto& info) { return std::string(info.param.name); });

// --help says every exit status of the convention, and nothing else is
// written.
TEST(CliHelp, ListsEveryExitStatus)
{
    const CommandResult r = run_cli({"--help"});
    EXPECT_EQ(r.exit_status, host::exit_success);
    EXPECT_EQ(r.err, "");
    for (int status :
         {host::exit_success, host::exit_halted, host::exit_fault, host::exit_insn_limit,
          host::exit_usage, host::exit_data, host::exit_no_input, host::exit_internal,
          host::exit_system, host::exit_cant_create}) {
        const std::string line = "\n  " + std::to_string(status) + " ";
        EXPECT_NE(r.out.find(line), std::string::npos) << "status " << status << " in\n" << r.out;
    }
    // Every refusal of the image that the README's table names.
    for (const char* why : {"not an ELF32", "16 MiB of headers", "outside RAM", "overlapping",
                            "entry outside RAM", "with --at"})
        EXPECT_NE(r.out.find(why), std::string::npos) << why << " in\n" << r.out;
}

class CliReport : public ScratchTest {
protected:
    CommandResult run_with_report(std::vector<std::string> args, const std::string& report)
    {
        args.push_back("--report");
        args.push_back(report);
        return run_cli(args);
    }
};

TEST_F(CliReport, WrittenAsJson)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{prog("faults"), "--args", "1,0,0,0"},
          std::vector<std::string>{prog("kernel")}, std::vector<std::string>{prog("uart_hello")}}) {
        fs::remove(dir / "report.json");
        const CommandResult r = run_with_report(args, path("report.json"));
        ASSERT_TRUE(fs::exists(dir / "report.json")) << args[0] << ": " << r.err;
        const CommandResult check =
            test::run_command({"python3", "-m", "json.tool", path("report.json")});
        EXPECT_EQ(check.exit_status, 0) << args[0] << ":\n" << test::read_text(dir / "report.json");
        EXPECT_EQ(listing(), std::vector<std::string>{"report.json"}) << "nothing left beside it";
    }
}

// A fault names its PC and instruction word (sh t2,0(t1) of case 1) in the
// summary line and in the report.
TEST_F(CliReport, FaultPcAndInstruction)
{
    const CommandResult r =
        run_with_report({prog("faults"), "--args", "1,0,0,0"}, path("report.json"));
    EXPECT_EQ(r.exit_status, host::exit_fault);
    const std::string json = test::read_text(dir / "report.json");
    const std::string pc = hex(ElfFile::read(prog("faults")).symbol("cases") + 16 * 1 + 8);
    for (const std::string& text : {pc, std::string("0xa52a0000"), std::string("0x80100001")}) {
        EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
        EXPECT_NE(json.find(text), std::string::npos) << text << " in " << json;
    }
}

// The report says how many events it keeps of each kind, lists that many
// and counts them all.
TEST_F(CliReport, HoldsTheFirstEventsAndTheCounts)
{
    const CommandResult r =
        run_with_report({prog("uart_hello"), "--records", "2"}, path("report.json"));
    EXPECT_EQ(r.exit_status, host::exit_halted) << r.err;
    const std::string json = test::read_text(dir / "report.json");
    for (const std::string& text :
         {std::string("\"record_limit\": 2,"),
          "\"uart\": {\"transmits\": " + std::to_string(hello_text.size()) +
              ", \"text\": \"He\", \"hex\": \"4865\"}"})
        EXPECT_NE(json.find(text), std::string::npos) << text << " in " << json;
}

// An existing report is replaced whole; through a symbolic link, the
// link's target gets the report and the link stays.
TEST_F(CliReport, ReplacesTheFileAndFollowsALink)
{
    test::write_text(dir / "old.json", "old report");
    ::chmod(path("old.json").c_str(), 0640);
    fs::create_symlink("target.json", dir / "link.json");
    EXPECT_EQ(run_with_report({prog("regs")}, path("old.json")).exit_status, host::exit_halted);
    EXPECT_EQ(run_with_report({prog("regs")}, path("link.json")).exit_status, host::exit_halted);
    for (const char* name : {"old.json", "target.json"})
        EXPECT_EQ(test::read_text(dir / name).rfind("{\n  \"stop\": \"halted\"", 0), 0u) << name;
    EXPECT_EQ(fs::status(dir / "old.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(listing(), (std::vector<std::string>{"link.json", "old.json", "target.json"}));
}

// A closed pipe on stdout (`| head -c 5`) loses the console, which the
// tool says, but not the report.
TEST_F(CliReport, ClosedStdoutStillWritesTheReport)
{
    test::CommandOptions o;
    o.stdout_closed = true;
    const CommandResult r =
        test::run_command({tool, prog("uart_hello"), "--report", path("report.json")}, o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, host::exit_cant_create) << r.err;
    EXPECT_NE(r.err.find("corvane-board: standard output: cannot write: Broken pipe\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(test::read_text(dir / "report.json").rfind("{\n  \"stop\": \"halted\"", 0), 0u);
    EXPECT_EQ(listing(), std::vector<std::string>{"report.json"});
}

// SIGINT, SIGTERM or SIGHUP during a run ends the tool with that signal,
// the report it was to replace as it was and nothing left beside it.
TEST_F(CliReport, SignalDuringTheRunLeavesTheEarlierReport)
{
    test::write_text(dir / "report.json", "earlier");
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        test::CommandOptions o;
        o.time_limit = std::chrono::milliseconds(300);
        o.limit_signal = signal;
        const CommandResult r =
            test::run_command({tool, prog("bench_records"), "--report", path("report.json")}, o);
        EXPECT_TRUE(r.timed_out);
        EXPECT_EQ(r.signal, signal) << r.err;
        EXPECT_EQ(test::read_text(dir / "report.json"), "earlier");
        EXPECT_EQ(listing(), std::vector<std::string>{"report.json"});
        EXPECT_TRUE(r.tmp_left.empty());
    }
}

// Numbers are decimal or 0x hex, never octal (a leading zero of a decimal
// is refused, see the hostile table), as a0 in the report shows.
TEST_F(CliReport, NumbersDecimalOrHex)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0x010", "0x00000010"},      {"10", "0x0000000a"}, {"0X1f", "0x0000001f"},
        {"4294967295", "0xffffffff"}, {"0", "0x00000000"},
    };
    for (const auto& [given, a0] : cases) {
        const CommandResult r = run_with_report(
            {prog("regs"), "--args", std::string(given) + ",0,0,0"}, path("report.json"));
        EXPECT_EQ(r.exit_status, host::exit_halted) << given << ": " << r.err;
        const std::string json = test::read_text(dir / "report.json");
        EXPECT_NE(json.find(std::string("\"a0\": \"") + a0 + "\""), std::string::npos)
            << given << " in " << json;
    }
}

}  // namespace
}  // namespace corvane::test

// corvane-board as a subprocess: exit status per way of ending, usage
// errors, the console bytes on stdout, one summary line on stderr, and the
// JSON report.
#include "tests/board/elf_file.h"
#include "tests/board/expected_results.h"
#include "tests/board/program_support.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace corvane::board_test {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int status = -1;
    std::string out, err;
};

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratch_dir()
{
    fs::path d = fs::temp_directory_path() /
                 ("corvane-board-cli-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(d);
    return d;
}

CliRun run_cli(const std::string& args, const fs::path& dir)
{
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const std::string cmd = std::string(CORVANE_BIN_DIR) + "/corvane-board " + args + " >" +
                            out.string() + " 2>" + err.string() + " </dev/null";
    CliRun r;
    const int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

std::string prog(const char* name) { return program_path(name); }

struct CliCase {
    const char* name;
    std::string args;
    int status;
    std::string out;  // expected stdout, exactly
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class Cli : public ::testing::TestWithParam<CliCase> {};

TEST_P(Cli, ExitStatusAndConsole)
{
    const CliCase& c = GetParam();
    const fs::path dir = scratch_dir();
    CliRun r = run_cli(c.args, dir);
    EXPECT_EQ(r.status, c.status) << "stderr: " << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_FALSE(r.err.empty());
    // A run ends in exactly one summary line.
    if (c.status != 64) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Cli,
    ::testing::Values(
        CliCase{"kernel_entered", prog("kernel"), 0, ""},
        // Entered, then the kernel halts: the run still counts as reaching the kernel.
        CliCase{"kernel_run_on", prog("kernel") + " --run-kernel", 0, "K"},
        CliCase{"halted", prog("regs"), 1, ""},
        CliCase{"halted_at_link_address", prog("regs") + " --at 0x82000000", 1, ""},
        CliCase{"console_bytes_as_sent", prog("uart_hello"), 1, std::string(kHelloText)},
        CliCase{"fault", prog("faults") + " --args 0,0,0,0", 2, ""},
        CliCase{"fault_with_small_ram", prog("faults") + " --args 6,0,0,0 --ram 64", 2, ""},
        CliCase{"instruction_limit", prog("halt") + " --args 3,0,0,0 --max-insns 1000", 3, ""},
        CliCase{"status_option", prog("regs") + " --status 0x0040ff13", 1, ""},
        CliCase{"no_image", "", 64, ""},
        CliCase{"unknown_option", "--bogus " + prog("regs"), 64, ""},
        CliCase{"missing_option_value", prog("regs") + " --max-insns", 64, ""},
        CliCase{"bad_number", prog("regs") + " --ram lots", 64, ""},
        CliCase{"too_few_args", prog("regs") + " --args 1,2,3", 64, ""},
        CliCase{"missing_file", prog("no_such_program"), 64, ""},
        CliCase{"not_an_elf", std::string(CORVANE_SOURCE_DIR) + "/tests/board/programs/program.ld",
                64, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliReport, WrittenAsJson)
{
    const fs::path dir = scratch_dir();
    const fs::path report = dir / "report.json";
    for (const std::string& args :
         {prog("faults") + " --args 1,0,0,0", prog("kernel"), prog("uart_hello")}) {
        fs::remove(report);
        CliRun r = run_cli(args + " --report " + report.string(), dir);
        ASSERT_TRUE(fs::exists(report)) << args;
        const std::string json = slurp(report);
        ASSERT_FALSE(json.empty());
        EXPECT_EQ(json.front(), '{');
        const std::string check = "python3 -m json.tool " + report.string() + " >/dev/null";
        EXPECT_EQ(std::system(check.c_str()), 0) << args << ":\n" << json;
    }
    fs::remove_all(dir);
}

// A fault names its PC and instruction word (sh t2,0(t1) of case 1) in the
// summary line and in the report.
TEST(CliReport, FaultPcAndInstruction)
{
    const fs::path dir = scratch_dir();
    const fs::path report = dir / "report.json";
    CliRun r = run_cli(prog("faults") + " --args 1,0,0,0 --report " + report.string(), dir);
    EXPECT_EQ(r.status, 2);
    const std::string json = slurp(report);
    const std::string pc = hex(ElfFile::read(prog("faults")).symbol("cases") + 16 * 1 + 8);
    for (const std::string& text : {pc, std::string("0xa52a0000"), std::string("0x80100001")}) {
        EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
        EXPECT_NE(json.find(text), std::string::npos) << text << " in " << json;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace corvane::board_test

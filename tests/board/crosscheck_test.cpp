// The instruction-set programs against their expected tables and against
// Unicorn: Unicorn checks the tables (and so the programs), and the board
// model must then agree with Unicorn on every general register, HI, LO,
// the whole results area and the serial bytes. The compiled C program's
// table is the same code run natively.
#include "tests/board/board_runner.h"
#include "tests/board/expected_results.h"
#include "tests/board/unicorn_machine.h"

#include <gtest/gtest.h>

// tests/board/programs/ccode.cpp, built for this host.
extern "C" uint32_t ccode_run(uint32_t* out);

namespace corvane::test {
namespace {

// Every row of the table, then the first slot past it still holding the
// RAM pattern (no stray store).
void expect_results(const std::vector<uint32_t>& results, std::span<const ResultRow> rows)
{
    ASSERT_GE(results.size(), rows.size() + 1);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(hex(results[i]), hex(rows[i].value)) << "slot " << i << ": " << rows[i].name;
    EXPECT_EQ(hex(results[rows.size()]), hex(start_ram_pattern))
        << "slot past the table was written";
}

class IsaProgramTest : public ::testing::TestWithParam<IsaProgram> {};

TEST_P(IsaProgramTest, UnicornMatchesTable)
{
    const IsaProgram& p = GetParam();
    UnicornRun run = run_on_unicorn(ElfFile::read(program_path(p.name)), firmware_registers());
    ASSERT_EQ(run.error, "");
    ASSERT_TRUE(run.halted);
    expect_results(run.state.results, p.rows);
    EXPECT_EQ(run.state.serial, p.serial);
}

TEST_P(IsaProgramTest, BoardMatchesTable)
{
    const IsaProgram& p = GetParam();
    BoardRun run = run_on_board(p.name);
    ASSERT_EQ(run.result.stop, board::Stop::halted)
        << board::stop_name(run.result.stop)
        << (run.result.fault ? ": " + run.result.fault->what : "");
    EXPECT_EQ(hex(run.result.pc), hex(run.board->symbol("halt")));
    MachineState s = board_state(run);
    expect_results(s.results, p.rows);
    EXPECT_EQ(s.serial, p.serial);
}

// Runs a program on both machines and compares all that both can see.
void expect_board_agrees_with_unicorn(const char* program)
{
    UnicornRun ref = run_on_unicorn(ElfFile::read(program_path(program)), firmware_registers());
    ASSERT_TRUE(ref.halted) << ref.error;
    BoardRun run = run_on_board(program);
    ASSERT_EQ(run.result.stop, board::Stop::halted)
        << board::stop_name(run.result.stop)
        << (run.result.fault ? ": " + run.result.fault->what : "");
    MachineState s = board_state(run);
    for (unsigned r = 0; r < 32; ++r)
        EXPECT_EQ(hex(s.gpr[r]), hex(ref.state.gpr[r])) << "register " << r;
    EXPECT_EQ(hex(s.hi), hex(ref.state.hi)) << "HI";
    EXPECT_EQ(hex(s.lo), hex(ref.state.lo)) << "LO";
    for (uint32_t i = 0; i < results_words; ++i)
        EXPECT_EQ(hex(s.results[i]), hex(ref.state.results[i]))
            << "word at " << hex(results_base + 4 * i);
    EXPECT_EQ(s.serial, ref.state.serial);
}

TEST_P(IsaProgramTest, BoardAgreesWithUnicorn)
{
    expect_board_agrees_with_unicorn(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Programs, IsaProgramTest, ::testing::ValuesIn(isa_programs),
                         [](const auto& info) { return std::string(info.param.name); });

class CompiledCodeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CompiledCodeTest, UnicornMatchesNativeRun)
{
    std::vector<uint32_t> native(results_words, start_ram_pattern);
    const uint32_t n = ccode_run(native.data());
    ASSERT_LT(n, results_words / 2);
    UnicornRun run = run_on_unicorn(ElfFile::read(program_path(GetParam())), firmware_registers());
    ASSERT_EQ(run.error, "");
    ASSERT_TRUE(run.halted);
    for (uint32_t i = 0; i <= n; ++i)
        EXPECT_EQ(hex(run.state.results[i]), hex(native[i])) << "slot " << i;
}

TEST_P(CompiledCodeTest, BoardAgreesWithUnicorn) { expect_board_agrees_with_unicorn(GetParam()); }

INSTANTIATE_TEST_SUITE_P(OptLevels, CompiledCodeTest, ::testing::Values("ccode_o2", "ccode_os"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace corvane::test

// The board model beyond the plain instruction set: coprocessor 0, cache
// coherence of copied code, the serial port's records and flags, faults,
// records bounded to their first events, halts and the instruction limit,
// the firmware's register set-up, kernel entry, breakpoints and calls into
// a loaded image.
#include "tests/board/board_runner.h"
#include "tests/board/elf_file.h"
#include "tests/board/expected_results.h"

#include "corvane/hw/mips32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>

namespace corvane::test {
namespace {

using board::Stop;

std::string describe(const board::RunResult& r)
{
    std::string s = board::stop_name(r.stop);
    s += " at " + hex(r.pc);
    if (r.fault)
        s += ": " + r.fault->what + " (insn " + hex(r.fault->insn) + ")";
    return s;
}

board::Config config_with_a0(uint32_t a0)
{
    board::Config cfg = test_config();
    cfg.args[0] = a0;
    return cfg;
}

uint32_t result_slot(const BoardRun& run, unsigned slot)
{
    return run.board->read32(results_base + 4 * slot);
}

// --- coprocessor 0 ---------------------------------------------------------

TEST(Cp0, WritableBitsFlagsAndBarriers)
{
    BoardRun run = run_on_board("cp0");
    ASSERT_EQ(run.result.stop, Stop::halted) << describe(run.result);

    // Written value, then the value read back: only the writable bits stay.
    static constexpr ResultRow rows[] = {
        {"Status at entry", 0x00400004},
        {"Status CU0 BEV IM ERL EXL IE", 0x1040FF07},
        {"Status 0", 0x00000000},
        {"Status CU0", 0x10000000},
        {"Compare", 0xDEADBEEF},
        {"Cause 0", 0x00000000},
        {"Cause all ones: DC IV WP IP1 IP0", 0x08C00300},
        {"Cause 0 again", 0x00000000},
        {"WatchLo all ones", 0xFFFFFFFF},
        {"WatchLo 0", 0x00000000},
        {"WatchHi all ones: G ASID Mask, I R W write-one-to-clear", 0x40FF0FF8},
        {"WatchHi 0", 0x00000000},
    };
    for (unsigned i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(hex(result_slot(run, i)), hex(rows[i].value)) << rows[i].name;
    // Count counts at half the instruction rate: 101 instructions after a
    // write of 0 it reads about 50.
    const uint32_t count_after_write = result_slot(run, 12),
                   count_after_nops = result_slot(run, 13);
    EXPECT_GE(count_after_write, 0x12345678u);
    EXPECT_LE(count_after_write, 0x12345679u);
    EXPECT_GE(count_after_nops, 45u);
    EXPECT_LE(count_after_nops, 55u);
    EXPECT_EQ(hex(result_slot(run, 14)), hex(0x600D)) << "the run went on past the flags";

    // The select-1 write did not reach Status.
    EXPECT_EQ(hex(run.board->cp0(CP0_STATUS)), hex(0x10000000));
    EXPECT_EQ(hex(run.board->cp0(CP0_COMPARE)), hex(0xDEADBEEF));

    // Flagged in program order: Config, IntCtl, Index_Writeback_Inv_D. The
    // board may also flag the write that enables the watchpoint, which it
    // does not model; nothing else.
    std::vector<std::string> flagged;
    for (const auto& f : run.board->flags()) {
        if (f.pc != run.board->symbol("flag_watchlo"))
            flagged.push_back(hex(f.pc));
    }
    EXPECT_EQ(flagged, (std::vector<std::string>{hex(run.board->symbol("flag_config")),
                                                 hex(run.board->symbol("flag_intctl")),
                                                 hex(run.board->symbol("flag_cacheop"))}));
    const auto& ops = run.board->cache_ops();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].op, 0x01u);
    EXPECT_EQ(hex(ops[0].addr), hex(0x80100800));
    EXPECT_EQ(run.board->sync_count(), 1u);
    EXPECT_EQ(run.board->ehb_count(), 12u);
}

// --- cache coherence of copied code ------------------------------------------

struct CodeCopyCase {
    const char* name;
    uint32_t mode;  // a0: bit 0 write back the data lines, bit 1 invalidate the
                    // instruction lines, bit 2 run a coherent copy first
    bool runs;
    // The list is compared exactly, so a missing, extra or reordered operation fails the case even
    // if the copied code behaves as expected.
    std::vector<std::pair<uint32_t, uint32_t>> ops;  // (op, line) in order
};

constexpr uint32_t line_0 = 0x80200000, line_1 = 0x80200020;
const std::vector<std::pair<uint32_t, uint32_t>> write_back_lines = {{Hit_Writeback_Inv_D, line_0},
                                                                     {Hit_Writeback_Inv_D, line_1}};
const std::vector<std::pair<uint32_t, uint32_t>> invalidate_lines = {{Hit_Invalidate_I, line_0},
                                                                     {Hit_Invalidate_I, line_1}};
const std::vector<std::pair<uint32_t, uint32_t>> write_back_and_invalidate = {
    {Hit_Writeback_Inv_D, line_0},
    {Hit_Invalidate_I, line_0},
    {Hit_Writeback_Inv_D, line_1},
    {Hit_Invalidate_I, line_1}};

std::vector<std::pair<uint32_t, uint32_t>>
operator+(std::vector<std::pair<uint32_t, uint32_t>> a,
          const std::vector<std::pair<uint32_t, uint32_t>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void PrintTo(const CodeCopyCase& c, std::ostream* os) { *os << c.name; }

class CodeCopy : public ::testing::TestWithParam<CodeCopyCase> {};

TEST_P(CodeCopy, RunsOnlyWhenWrittenBackAndInvalidated)
{
    const CodeCopyCase& c = GetParam();
    BoardRun run = run_on_board("codecopy", config_with_a0(c.mode));
    if (c.runs) {
        ASSERT_EQ(run.result.stop, Stop::halted) << describe(run.result);
        EXPECT_EQ(hex(result_slot(run, 0)), hex(0x600DC0DE));
    } else {
        ASSERT_EQ(run.result.stop, Stop::fault) << describe(run.result);
        ASSERT_TRUE(run.result.fault);
        EXPECT_EQ(hex(run.result.fault->pc), hex(line_0));
        EXPECT_NE(run.result.fault->what.find("coherence"), std::string::npos)
            << run.result.fault->what;
        EXPECT_EQ(hex(result_slot(run, 0)), hex(start_ram_pattern));
    }
    std::vector<std::pair<uint32_t, uint32_t>> ops;
    for (const auto& op : run.board->cache_ops())
        ops.emplace_back(op.op, op.addr);
    EXPECT_EQ(ops, c.ops);
    EXPECT_EQ(run.board->sync_count(), c.mode & 4 ? 2u : 1u);
    EXPECT_TRUE(run.board->flags().empty());
}

// Lines never fetched before the copy must still be invalidated: the
// instruction cache's state is not the program's to assume.
INSTANTIATE_TEST_SUITE_P(
    Modes, CodeCopy,
    ::testing::Values(CodeCopyCase{"no_maintenance", 0, false, {}},
                      CodeCopyCase{"writeback_only", 1, false, write_back_lines},
                      CodeCopyCase{"invalidate_only", 2, false, invalidate_lines},
                      CodeCopyCase{"both", 3, true, write_back_and_invalidate},
                      CodeCopyCase{"recopy_no_maintenance", 4, false, write_back_and_invalidate},
                      CodeCopyCase{"recopy_writeback_only", 5, false,
                                   write_back_and_invalidate + write_back_lines},
                      CodeCopyCase{"recopy_invalidate_only", 6, false,
                                   write_back_and_invalidate + invalidate_lines},
                      CodeCopyCase{"recopy_both", 7, true,
                                   write_back_and_invalidate + write_back_and_invalidate}),
    [](const auto& info) { return std::string(info.param.name); });

// --- serial port ---------------------------------------------------------------

TEST(Uart, WrongWidthOrRegisterIsFlagged)
{
    BoardRun run = run_on_board("uart_bad");
    ASSERT_EQ(run.result.stop, Stop::halted) << describe(run.result);
    const auto& flags = run.board->flags();
    ASSERT_EQ(flags.size(), 4u);
    const char* labels[] = {"bad_sb_thr", "bad_lw_ier", "bad_lh_lsr", "bad_sw_lcr"};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(hex(flags[i].pc), hex(run.board->symbol(labels[i]))) << labels[i];
        EXPECT_FALSE(flags[i].what.empty());
    }
    // The valid store after them is a transmit like any other.
    ASSERT_FALSE(run.board->uart_transmits().empty());
    EXPECT_EQ(hex(run.board->uart_transmits().back().word), hex(0x41));
}

struct HelloCase {
    uint32_t busy_insns;
    uint32_t min_after,
        max_after;  // status polls after each store, up to the first that finds bit 6 set
};

void PrintTo(const HelloCase& c, std::ostream* os) { *os << "busy " << c.busy_insns; }

class UartHello : public ::testing::TestWithParam<HelloCase> {};

TEST_P(UartHello, BytesWordsAndPollsRecorded)
{
    board::Config cfg = test_config();
    cfg.uart_busy_insns = GetParam().busy_insns;
    BoardRun run = run_on_board("uart_hello", cfg);
    ASSERT_EQ(run.result.stop, Stop::halted) << describe(run.result);
    EXPECT_EQ(run.board->uart_bytes(), hello_text);
    const auto& tx = run.board->uart_transmits();
    ASSERT_EQ(tx.size(), hello_text.size());
    EXPECT_EQ(tx[0].polls_before, 1u) << "the port is ready at the first poll";
    for (size_t i = 0; i < tx.size(); ++i) {
        const uint8_t byte = uint8_t(hello_text[i]);
        // Stored sign-extended, as lb leaves it; the line carries the low byte.
        EXPECT_EQ(hex(tx[i].word), hex(uint32_t(int32_t(int8_t(byte))))) << "char " << i;
        EXPECT_EQ(tx[i].byte, byte) << "char " << i;
        // The polls after a store run to the next store: the program's wait
        // after this one, then one poll (port ready) before the next.
        const bool last = i + 1 == tx.size();
        const uint32_t waited = tx[i].polls_after - (last ? 0 : 1);
        EXPECT_GE(waited, GetParam().min_after) << "char " << i;
        EXPECT_LE(waited, GetParam().max_after) << "char " << i;
        if (!last) {
            EXPECT_EQ(tx[i + 1].polls_before, tx[i].polls_after) << "char " << i;
            EXPECT_GT(tx[i + 1].insn, tx[i].insn + GetParam().busy_insns);
        }
    }
    EXPECT_TRUE(run.board->flags().empty());
}

// The poll loop takes 4 instructions: a busy time of N instructions costs
// about N/4 polls that find bit 6 clear, then one that finds it set.
INSTANTIATE_TEST_SUITE_P(BusyTimes, UartHello,
                         ::testing::Values(HelloCase{0, 1, 1}, HelloCase{20, 2, 7},
                                           HelloCase{200, 45, 56}),
                         [](const auto& info) {
                             return "busy" + std::to_string(info.param.busy_insns);
                         });

// --- records, bounded --------------------------------------------------------

// Every kept event of each kind as text, to compare two runs' records.
struct RecordText {
    std::vector<std::string> uart, cache_ops, cp0_writes, flags;
    std::string uart_bytes;
    uint64_t uart_count, cache_op_count, cp0_write_count, flag_count;
};

RecordText record_text(const board::Board& b)
{
    RecordText t;
    for (const auto& x : b.uart_transmits())
        t.uart.push_back(hex(x.word) + " " + std::to_string(x.byte) + " " +
                         std::to_string(x.polls_before) + " " + std::to_string(x.polls_after) +
                         " " + std::to_string(x.insn) + " " + hex(x.pc) + " " +
                         std::to_string(x.ready_before) + std::to_string(x.ready_after));
    for (const auto& x : b.cache_ops())
        t.cache_ops.push_back(std::to_string(x.op) + " " + hex(x.addr) + " " +
                              std::to_string(x.insn));
    for (const auto& x : b.cp0_writes())
        t.cp0_writes.push_back(std::to_string(x.insn) + " " + hex(x.pc) + " " +
                               std::to_string(x.reg) + "." + std::to_string(x.sel) + " " +
                               hex(x.written) + " " + hex(x.result) + " " +
                               std::to_string(x.known));
    for (const auto& x : b.flags())
        t.flags.push_back(std::to_string(x.insn) + " " + hex(x.pc) + " " + x.what);
    t.uart_bytes = b.uart_bytes();
    t.uart_count = b.uart_transmit_count();
    t.cache_op_count = b.cache_op_count();
    t.cp0_write_count = b.cp0_write_count();
    t.flag_count = b.flag_count();
    return t;
}

template <class T>
T first(const T& all, size_t n)
{
    return T(all.begin(), all.begin() + std::min(n, all.size()));
}

struct RecordCase {
    const char* name;
    const char* program;
    uint64_t max_insns;
};

void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

class Records : public ::testing::TestWithParam<RecordCase> {};

// With a limit of N, each list is the first N events of an unlimited run,
// and every count is the unlimited run's.
TEST_P(Records, KeepTheFirstNEventsAndCountAll)
{
    const RecordCase& c = GetParam();
    board::Config cfg = test_config();
    cfg.max_insns = c.max_insns;
    cfg.record_limit = 1'000'000;
    const RecordText all = record_text(*run_on_board(c.program, cfg).board);
    ASSERT_GT(all.uart.size() + all.cache_ops.size() + all.cp0_writes.size() + all.flags.size(),
              8u);
    for (uint32_t n : {0u, 1u, 7u}) {
        cfg.record_limit = n;
        const RecordText kept = record_text(*run_on_board(c.program, cfg).board);
        EXPECT_EQ(kept.uart, first(all.uart, n)) << "limit " << n;
        EXPECT_EQ(kept.uart_bytes, first(all.uart_bytes, n)) << "limit " << n;
        EXPECT_EQ(kept.cache_ops, first(all.cache_ops, n)) << "limit " << n;
        EXPECT_EQ(kept.cp0_writes, first(all.cp0_writes, n)) << "limit " << n;
        EXPECT_EQ(kept.flags, first(all.flags, n)) << "limit " << n;
        EXPECT_EQ(kept.uart_count, all.uart.size()) << "limit " << n;
        EXPECT_EQ(kept.cache_op_count, all.cache_ops.size()) << "limit " << n;
        EXPECT_EQ(kept.cp0_write_count, all.cp0_writes.size()) << "limit " << n;
        EXPECT_EQ(kept.flag_count, all.flags.size()) << "limit " << n;
    }
}

// uart_hello: transmits with their polls; cp0: writes, flags and a cache
// operation; bench_records: 1000 passes of CP0 writes, cache operations and
// a flag.
INSTANTIATE_TEST_SUITE_P(Programs, Records,
                         ::testing::Values(RecordCase{"uart_hello", "uart_hello", 10'000'000},
                                           RecordCase{"cp0", "cp0", 10'000'000},
                                           RecordCase{"bench_records", "bench_records", 6004}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- faults -------------------------------------------------------------------------

struct FaultCase {
    const char* name;
    uint32_t index;                // a0: case number in faults.S
    std::optional<uint32_t> insn;  // the faulting word, none for a fetch fault
    std::optional<uint32_t> fetch_pc;
    const char* address;  // the bad address, named in the report
    const char* reason;   // a word of the report that says what was wrong
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, StopWithPcInstructionAndReason)
{
    const FaultCase& c = GetParam();
    BoardRun run = run_on_board("faults", config_with_a0(c.index));
    ASSERT_EQ(run.result.stop, Stop::fault) << describe(run.result);
    ASSERT_TRUE(run.result.fault);
    const board::Fault& f = *run.result.fault;
    const uint32_t pc = c.fetch_pc ? *c.fetch_pc : run.board->symbol("cases") + 16 * c.index + 8;
    EXPECT_EQ(hex(f.pc), hex(pc));
    EXPECT_EQ(hex(run.result.pc), hex(pc));
    if (c.insn) {
        EXPECT_EQ(hex(f.insn), hex(*c.insn));
    }
    EXPECT_FALSE(f.what.empty());
    if (*c.address) {
        EXPECT_NE(f.what.find(c.address), std::string::npos) << f.what;
    }
    EXPECT_NE(f.what.find(c.reason), std::string::npos) << f.what;
}

// Instruction words encoded by hand: lw t2,0(t1) = 0x23<<26 | 9<<21 | 10<<16.
INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(FaultCase{"unaligned_lw", 0, 0x8D2A0000, {}, "0x80100001", "unaligned"},
                      FaultCase{"unaligned_sh", 1, 0xA52A0000, {}, "0x80100001", "unaligned"},
                      FaultCase{"unaligned_sw", 2, 0xAD2A0002, {}, "0x80100002", "unaligned"},
                      FaultCase{"kuseg_lw", 3, 0x8D2A0000, {}, "0x00001000", "kuseg"},
                      FaultCase{"kseg2_lw", 4, 0x8D2A0000, {}, "0xc0000000", "kseg2"},
                      FaultCase{"kseg3_sw", 5, 0xAD2A0000, {}, "0xe0000000", "kseg3"},
                      FaultCase{"past_ram_kseg0", 6, 0x8D2A0000, {}, "0x90000000", "RAM ends"},
                      FaultCase{"past_uart_window", 7, 0x8D2A0000, {}, "0xbe000c20", "serial port"},
                      FaultCase{"reserved_opcode", 8, 0x6000BEEF, {}, "", "reserved"},
                      FaultCase{"syscall", 9, 0x0000000C, {}, "", "syscall"},
                      FaultCase{"add_overflow", 10, 0x016B5020, {}, "", "overflow"},
                      FaultCase{"teq_taken", 11, 0x00000034, {}, "", "trap"},
                      FaultCase{"unaligned_fetch", 12, {}, 0x80001002, "0x80001002", "unaligned"},
                      FaultCase{"fetch_past_ram", 13, {}, 0x90000000, "0x90000000", "RAM ends"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- halts and the instruction limit --------------------------------------------------

struct HaltCase {
    const char* name;
    uint32_t index;
    Stop stop;
    // The timeout case leaves this empty, and the test does not look it up there, since an endless
    // loop has no single PC to stop at.
    const char* label;
};

void PrintTo(const HaltCase& c, std::ostream* os) { *os << c.name; }

class Halts : public ::testing::TestWithParam<HaltCase> {};

TEST_P(Halts, StopReasonAndPc)
{
    const HaltCase& c = GetParam();
    board::Config cfg = config_with_a0(c.index);
    cfg.max_insns = 1000;
    BoardRun run = run_on_board("halt", cfg);
    ASSERT_EQ(run.result.stop, c.stop) << describe(run.result);
    if (c.stop == Stop::timeout) {
        EXPECT_EQ(run.result.insns, 1000u);
    } else {
        EXPECT_EQ(hex(run.result.pc), hex(run.board->symbol(c.label)));
        EXPECT_LT(run.result.insns, 20u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, Halts,
                         ::testing::Values(HaltCase{"branch_to_self", 0, Stop::halted, "halt_b"},
                                           HaltCase{"jump_to_self", 1, Stop::halted, "halt_j"},
                                           HaltCase{"jump_register_to_self", 2, Stop::halted,
                                                    "halt_jr"},
                                           HaltCase{"endless_loop", 3, Stop::timeout, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Breakpoint, StopsThereAndResumes)
{
    board::Board b(test_config());
    b.load_elf(program_path("uart_hello"));
    b.load_symbols(program_path("uart_hello"));
    b.set_breakpoint(b.symbol("halt"));
    board::RunResult r = b.boot();
    ASSERT_EQ(r.stop, Stop::breakpoint) << describe(r);
    EXPECT_EQ(hex(r.pc), hex(b.symbol("halt")));
    EXPECT_EQ(b.uart_bytes(), hello_text);
    b.clear_breakpoints();
    r = b.resume();
    EXPECT_EQ(r.stop, Stop::halted) << describe(r);
}

// --- the firmware's register set-up -----------------------------------------------------

struct FirmwareCase {
    const char* name;
    std::array<uint32_t, 4> args;
    uint32_t status;
    uint32_t at;  // 0: at the ELF's own address
};

void PrintTo(const FirmwareCase& c, std::ostream* os) { *os << c.name; }

class Firmware : public ::testing::TestWithParam<FirmwareCase> {};

TEST_P(Firmware, RegistersAtEntry)
{
    const FirmwareCase& c = GetParam();
    board::Config cfg = test_config();
    cfg.args = c.args;
    cfg.status = c.status;
    board::Board b(cfg);
    const uint32_t base = c.at ? c.at : 0x80001000;
    if (c.at)
        b.load_elf_at(program_path("regs"), c.at);
    else
        b.load_elf(program_path("regs"));
    EXPECT_EQ(hex(b.entry()), hex(base));
    board::RunResult r = b.boot();
    ASSERT_EQ(r.stop, Stop::halted) << describe(r);
    const uint32_t halt = ElfFile::read(program_path("regs")).symbol("halt");
    EXPECT_EQ(hex(r.pc), hex(halt - 0x80001000 + base));

    const auto expected = firmware_registers(c.args);
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_EQ(hex(b.read32(results_base + 4 * i)), hex(expected[i])) << "register " << i;
    EXPECT_EQ(hex(b.read32(results_base + 4 * 32)), hex(c.status)) << "Status";
    if (c.at) {
        EXPECT_EQ(hex(b.read32(0x80001000)), hex(start_ram_pattern))
            << "loaded at its own address too";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Firmware,
    ::testing::Values(FirmwareCase{"defaults", start_args, 0x00400004, 0},
                      FirmwareCase{
                          "args_and_status", {1, 2, 0xFFFFFFFF, 0x80000000}, 0x0040FF13, 0},
                      FirmwareCase{"at_link_address", start_args, 0x00400004, 0x82000000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Firmware, RefusesBadFiles)
{
    board::Board b(test_config());
    EXPECT_THROW(b.load_elf(program_path("no_such_program")), board::LoadError);
    EXPECT_THROW(b.load_elf(std::string(CORVANE_SOURCE_DIR) + "/tests/board/programs/program.ld"),
                 board::LoadError);
}

// --- kernel entry ----------------------------------------------------------------------------

// SHA-256 of the eight little-endian kernel words in kernel.S.
constexpr const char* kernel_digest =
    "5d4536e81ee970482efec20957dc313ce5fa34996d5060b5020a2bdfa8be74ed";

TEST(Kernel, EntryRecordedThenRunOn)
{
    board::Config cfg = test_config();
    cfg.digest_addr = 0x80001000;
    cfg.digest_len = 32;
    BoardRun run = run_on_board("kernel", cfg);
    ASSERT_EQ(run.result.stop, Stop::kernel_entered) << describe(run.result);
    ASSERT_TRUE(run.result.kernel);
    const board::KernelEntry& k = *run.result.kernel;
    EXPECT_EQ(hex(k.cpu.pc), hex(0x80001000));
    EXPECT_EQ(hex(k.cpu.gpr[25]), hex(0x80001000)) << "t9";
    EXPECT_EQ(hex(k.cpu.gpr[4]), hex(0x11111111));
    EXPECT_EQ(hex(k.cpu.gpr[5]), hex(0x22222222));
    EXPECT_EQ(hex(k.cpu.gpr[6]), hex(0x33333333));
    EXPECT_EQ(hex(k.cpu.gpr[7]), hex(0x44444444));
    EXPECT_EQ(hex(k.from_pc), hex(run.board->symbol("enter_kernel")));
    EXPECT_EQ(k.digest, kernel_digest);
    EXPECT_EQ(k.insns, run.result.insns);

    board::RunResult r = run.board->resume();
    EXPECT_EQ(r.stop, Stop::halted) << describe(r);
    EXPECT_EQ(hex(r.pc), hex(0x80001018));
    EXPECT_EQ(run.board->uart_bytes(), "K");

    cfg.run_kernel = true;
    BoardRun on = run_on_board("kernel", cfg);
    EXPECT_EQ(on.result.stop, Stop::halted) << describe(on.result);
    EXPECT_EQ(hex(on.result.pc), hex(0x80001018));
    EXPECT_EQ(on.board->uart_bytes(), "K");
}

// --- calls into a loaded image -------------------------------------------------------------

struct CallCase {
    const char* name;
    const char* routine;
    std::array<uint32_t, 8> args;  // always all eight: a routine ignores those it does not take
    // These are the low and high result words. The square of 0xFFFFFFFF is 0xFFFFFFFE00000001, so
    // v0 is 1 and v1 is 0xFFFFFFFE. For sum8_wraps, 7 * 0x40000000 + 8 * 0x20000000 = 0x2C0000000,
    // which keeps 0xC0000000 in 32 bits.
    uint32_t v0, v1;
};

template <typename Target>
board::RunResult call8(board::Board& b, Target routine, const std::array<uint32_t, 8>& a)
{
    return b.call(routine, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]});
}

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

class Call : public ::testing::TestWithParam<CallCase> {};

TEST_P(Call, ArgumentsInRegistersAndOnTheStack)
{
    const CallCase& c = GetParam();
    board::Board b(test_config());
    b.load_elf(program_path("callee"));
    b.load_symbols(program_path("callee"));
    board::RunResult r = call8(b, std::string(c.routine), c.args);
    ASSERT_EQ(r.stop, Stop::returned) << describe(r);
    EXPECT_EQ(hex(r.cpu.gpr[2]), hex(c.v0)) << "v0";
    if (std::string(c.routine) == "product64") {
        EXPECT_EQ(hex(r.cpu.gpr[3]), hex(c.v1)) << "v1";
    }
    // By address, the same.
    r = call8(b, ElfFile::read(program_path("callee")).symbol(c.routine), c.args);
    ASSERT_EQ(r.stop, Stop::returned) << describe(r);
    EXPECT_EQ(hex(r.cpu.gpr[2]), hex(c.v0));
}

// weighted_sum8 = a + 2b + 3c + ... + 8h: one hex digit per argument.
INSTANTIATE_TEST_SUITE_P(
    Routines, Call,
    ::testing::Values(CallCase{"sum8_digits",
                               "weighted_sum8",
                               {1, 0x10, 0x100, 0x1000, 0x10000, 0x100000, 0x1000000, 0x10000000},
                               0x87654321,
                               0},
                      CallCase{"sum8_small", "weighted_sum8", {1, 2, 3, 4, 5, 6, 7, 8}, 204, 0},
                      CallCase{"sum8_wraps",
                               "weighted_sum8",
                               {0, 0, 0, 0, 0, 0, 0x40000000, 0x20000000},
                               0xC0000000,
                               0},
                      CallCase{"product64",
                               "product64",
                               {0xFFFFFFFF, 0xFFFFFFFF, 7, 7, 7, 7, 7, 7},
                               0x00000001,
                               0xFFFFFFFE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Call, StackIsAlignedInRamAndRestored)
{
    board::Config cfg = test_config();
    cfg.ram_mib = 64;
    board::Board b(cfg);
    b.load_elf(program_path("callee"));
    b.load_symbols(program_path("callee"));
    board::RunResult r = b.call("stack_pointer", {});
    ASSERT_EQ(r.stop, Stop::returned) << describe(r);
    const uint32_t sp = r.cpu.gpr[2];
    EXPECT_EQ(sp % 8, 0u) << hex(sp);
    // Room above it for the o32 argument area and four stack arguments.
    EXPECT_GE(sp, 0x80000000u) << hex(sp);
    EXPECT_LE(sp, 0x84000000u - 32) << hex(sp);
    EXPECT_EQ(hex(r.cpu.gpr[29]), hex(sp)) << "sp after the return";
    // The stack's depth counts accesses through sp, not the values sp holds:
    // stack_pointer only reads sp, weighted_sum8 loads arguments 5 to 8 from
    // sp + 16 up.
    EXPECT_EQ(hex(r.min_sp), hex(0xFFFFFFFF));
    r = b.call("weighted_sum8", {1, 2, 3, 4, 5, 6, 7, 8});
    ASSERT_EQ(r.stop, Stop::returned) << describe(r);
    EXPECT_EQ(hex(r.min_sp), hex(sp + 16));
}

}  // namespace
}  // namespace corvane::test

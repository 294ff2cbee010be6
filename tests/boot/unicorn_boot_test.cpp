// The whole loader booted twice from the same executable: on the board model
// and on Unicorn (MIPS32 24Kc, little-endian) as an independent machine.
// Both start alike (RAM pattern, firmware registers, a0-a3, CP0 Status) and
// must agree on every byte sent to the serial port, on the registers where
// the run ends (the kernel's first instruction, or loader_halt), on all of
// RAM the loader may use and on the number of instructions run. Unicorn takes the cache instruction
// as a no-op, so it checks what the code computes, not its cache maintenance.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

#include "board/board.h"
#include "corvane/layout.h"
#include "tests/board/elf_file.h"
#include "tests/board/unicorn_machine.h"
#include "tests/support/image.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

// RAM on Unicorn: the loader's assumed RAM, which holds the room, the image,
// the stack and the probability workspace.
constexpr uint32_t unicorn_ram = loader_ram_size;

// The encoding of "b ." (beq $zero, $zero, -1).
constexpr uint32_t branch_to_self = 0x1000FFFF;

// A generous bound; the boots here take a few tens of millions.
constexpr uint64_t unicorn_max_insns = 2'000'000'000ull;

// The demo kernel followed by real MIPS code: a kernel that decodes through
// every kind of LZMA packet.
Bytes code_kernel()
{
    Bytes k = demo_kernel();
    const Bytes code = mips_code(320 * 1024);
    k.insert(k.end(), code.begin(), code.end());
    return k;
}

struct Boots {
    std::unique_ptr<board::Board> board;
    board::RunResult run;
    UnicornBoot uc;
    uint32_t loader_halt = 0, stack_top = 0;
};

Boots boot_both(const TestImage& img, const char* name)
{
    Boots r;
    using Clock = std::chrono::steady_clock;

    auto t0 = Clock::now();
    // The port always ready, as on Unicorn, so that both run the same
    // instructions and their counts can be compared.
    board::Config cfg;
    cfg.uart_busy_insns = 0;
    r.board = std::make_unique<board::Board>(cfg);
    r.board->load_elf(img.elf.string());
    r.board->load_symbols(img.linked.string());
    r.run = r.board->boot();
    const double board_s = std::chrono::duration<double>(Clock::now() - t0).count();

    const ElfFile linked = ElfFile::read(img.linked.string());
    r.loader_halt = linked.symbol("loader_halt");
    r.stack_top = linked.symbol("stack_top");
    UnicornBootSetup setup;
    setup.ram_bytes = unicorn_ram;
    setup.status = board::Config{}.status;
    setup.regs = firmware_registers(board::Config{}.args);
    setup.until = load_address;
    setup.armed_from = link_address;
    setup.halt = r.loader_halt;
    setup.max_insns = unicorn_max_insns;
    t0 = Clock::now();
    r.uc = boot_on_unicorn(ElfFile::read(img.elf.string()), setup);
    const double unicorn_s = std::chrono::duration<double>(Clock::now() - t0).count();

    std::printf("[ figures  ] %s: board %llu insns %.2f s, unicorn %llu insns %.2f s\n", name,
                static_cast<unsigned long long>(r.run.insns), board_s,
                static_cast<unsigned long long>(r.uc.insns), unicorn_s);
    return r;
}

// Registers and RAM alike on both machines where the runs ended, after the
// same number of instructions; the board counts `extra` more (the branch to
// itself and its delay slot, before it sees the loop).
void expect_same_state(const Boots& r, uint64_t extra)
{
    EXPECT_EQ(r.run.insns, r.uc.insns + extra);
    EXPECT_EQ(r.uc.status, board::Config{}.status) << "Unicorn took another Status";
    EXPECT_EQ(hex(r.uc.pc), hex(r.run.pc));
    for (unsigned i = 0; i < 32; ++i)
        EXPECT_EQ(hex(r.uc.state.gpr[i]), hex(r.run.cpu.gpr[i])) << "r" << i;
    EXPECT_EQ(hex(r.uc.state.hi), hex(r.run.cpu.hi)) << "hi";
    EXPECT_EQ(hex(r.uc.state.lo), hex(r.run.cpu.lo)) << "lo";
    const Bytes board_ram = r.board->read_bytes(KSEG0_BASE, unicorn_ram);
    const auto diff = std::mismatch(board_ram.begin(), board_ram.end(), r.uc.ram.begin());
    EXPECT_TRUE(diff.first == board_ram.end())
        << "RAM differs first at physical " << hex(uint32_t(diff.first - board_ram.begin()));
}

TEST(UnicornBoot, KernelEntryAgrees)
{
    const Bytes kernel = code_kernel();
    const Boots r = boot_both(image_with_kernel(kernel), "kernel");
    ASSERT_EQ(r.run.stop, board::Stop::kernel_entered) << (r.run.fault ? r.run.fault->what : "");
    ASSERT_EQ(r.uc.stop, UnicornStop::until) << r.uc.error << " pc " << hex(r.uc.pc);

    EXPECT_EQ(r.uc.state.serial, r.board->uart_bytes());
    EXPECT_NE(r.uc.state.serial.find("done!\n\rStarting kernel at 80001000...\n\r\n\r"),
              std::string::npos)
        << r.uc.state.serial;

    EXPECT_EQ(hex(r.uc.pc), hex(load_address));
    EXPECT_EQ(hex(r.uc.state.gpr[25]), hex(load_address)) << "t9";
    EXPECT_EQ(hex(r.uc.state.gpr[29]), hex(r.stack_top - stack_arg_area)) << "sp";
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(hex(r.uc.state.gpr[4 + i]), hex(board::Config{}.args[i])) << "a" << i;
    expect_same_state(r, 0);

    const uint32_t at = load_address - KSEG0_BASE;
    EXPECT_TRUE(Bytes(r.uc.ram.begin() + at, r.uc.ram.begin() + at + kernel.size()) == kernel);
    EXPECT_TRUE(r.board->read_bytes(load_address, uint32_t(kernel.size())) == kernel);
}

struct FailureCase {
    const char* name;
    Bytes (*payload)();
    const char* message;  // as it leaves the port
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

Bytes props_225_stream()
{
    Bytes p = liblzma_encode(text_data(4096));
    p[0] = 225;
    return p;
}

Bytes cut_stream()
{
    Bytes p = liblzma_encode(code_kernel());
    p.resize(p.size() / 2);
    return p;
}

class UnicornHalt : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnicornHalt, SameMessageSameLoop)
{
    const Boots r = boot_both(image_with_payload(GetParam().payload()), GetParam().name);
    ASSERT_EQ(r.run.stop, board::Stop::halted) << (r.run.fault ? r.run.fault->what : "");
    ASSERT_EQ(r.uc.stop, UnicornStop::halt) << r.uc.error << " pc " << hex(r.uc.pc);
    EXPECT_EQ(hex(r.run.pc), hex(r.loader_halt));
    EXPECT_EQ(hex(r.uc.halt_word), hex(branch_to_self));
    EXPECT_EQ(r.uc.state.serial, r.board->uart_bytes());
    EXPECT_NE(
        r.uc.state.serial.find(std::string(GetParam().message) + "\n\r\n\rSystem halted!\n\r"),
        std::string::npos)
        << r.uc.state.serial;
    expect_same_state(r, 2);
}

INSTANTIATE_TEST_SUITE_P(Boot, UnicornHalt,
                         ::testing::Values(FailureCase{"props_225", props_225_stream,
                                                       "Incorrect LZMA stream properties!"},
                                           FailureCase{
                                               "cut_stream", cut_stream,
                                               "Decompressing kernel... failed, data error!"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

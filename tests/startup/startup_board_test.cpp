// The entry routine on the board model: the executable booted as the boot
// firmware does (segment at load_address) and entered at link_address,
// each run stopped at loader_run's first instruction.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "board/board.h"
#include "corvane/hw/mips32.h"
#include "corvane/layout.h"
#include "tests/support/image.h"
#include "tests/support/inputs.h"

namespace corvane::test {
namespace {

using board::Board;
using board::Config;
using board::Stop;

constexpr unsigned reg_sp = 29, reg_ra = 31;
// a0-a3, then s0-s7, gp, fp, k0 and k1: what startup must leave alone.
constexpr unsigned args_regs[] = {4, 5, 6, 7};
constexpr unsigned kept_regs[] = {16, 17, 18, 19, 20, 21, 22, 23, 28, 30, 26, 27};

// The firmware's coprocessor 0 with every field that startup clears set.
Config firmware_config()
{
    Config cfg;
    cfg.cause = 0x08C00300;  // DC, IV, WP, IP1, IP0
    cfg.count = 0x7FFFFFF0;
    cfg.compare = 0x12345678;
    cfg.watchlo = 0x8FF00007;  // an unused address, I, R and W enabled
    cfg.watchhi = 0x40FF0FF8;  // G, ASID and mask
    return cfg;
}

// One image for every test: a small kernel, compressed and linked.
class StartupOnBoard : public ::testing::Test {
protected:
    static inline std::optional<TestImage> img;
    static inline image::Layout layout;
    static inline Bytes raw_image;  // loader.bin

    static void SetUpTestSuite()
    {
        img = image_with_kernel(test_kernel(0x30000));
        layout = img->layout;
        raw_image = read_file(img->bin);
    }
    static void TearDownTestSuite() { img.reset(); }
    void SetUp() override { ASSERT_TRUE(img) << "no image: its build failed"; }

    uint32_t stretch() const { return layout.loader_state - link_address; }

    // Boots until loader_run; the board is left as the run leaves it.
    board::RunResult boot_to_loader_run(Board& b, bool at_link_address)
    {
        if (at_link_address)
            b.load_elf_at(img->elf.string(), link_address);
        else
            b.load_elf(img->elf.string());
        b.load_symbols(img->linked.string());
        b.set_breakpoint(b.symbol("loader_run"));
        return b.boot();
    }

    // What must hold at loader_run's first instruction, however entered.
    void expect_common_state(Board& b, const board::RunResult& r, const Config& cfg)
    {
        ASSERT_EQ(r.stop, Stop::breakpoint)
            << board::stop_name(r.stop) << (r.fault ? " " + r.fault->what : std::string());
        EXPECT_EQ(r.pc, b.symbol("loader_run"));
        EXPECT_FALSE(r.fault.has_value());
        for (const auto& f : b.flags())
            ADD_FAILURE() << "flag at " << std::hex << f.pc << ": " << f.what;
        for (uint32_t w = 0; w < 8; ++w)
            EXPECT_EQ(b.read32(layout.loader_state + 4 * w), 0u) << "loader_state word " << w;
        EXPECT_EQ(r.cpu.gpr[reg_sp], layout.stack_top - 16);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(r.cpu.gpr[args_regs[i]], cfg.args[i]) << "a" << i;
        for (unsigned reg : kept_regs)
            EXPECT_EQ(r.cpu.gpr[reg], board::firmware_reg_value(reg)) << "register " << reg;
        EXPECT_EQ(b.ehb_count(), 2u);
        EXPECT_EQ(b.hazard_jump_count(), 0u) << "loader_run is entered by a plain jr";
        // The coprocessor-0 writes, in their order; Status is read-modify-write.
        const unsigned order[] = {CP0_WATCHLO, CP0_WATCHHI, CP0_CAUSE,
                                  CP0_STATUS,  CP0_COUNT,   CP0_COMPARE};
        const auto& writes = b.cp0_writes();
        ASSERT_EQ(writes.size(), 6u);
        for (unsigned i = 0; i < 6; ++i) {
            EXPECT_EQ(writes[i].reg, order[i]) << "write " << i;
            EXPECT_EQ(writes[i].sel, 0u);
            if (order[i] != CP0_STATUS) {
                EXPECT_EQ(writes[i].written, 0u) << "register " << order[i];
            }
        }
        EXPECT_EQ(writes[3].written, (cfg.status | ST0_CU0 | ST0_MODE_BITS) ^ ST0_MODE_BITS);
        EXPECT_EQ(b.cp0(CP0_CAUSE), 0u);
        EXPECT_EQ(b.cp0(CP0_COMPARE), 0u);
        EXPECT_EQ(b.cp0(CP0_WATCHLO), 0u);
        EXPECT_EQ(b.cp0(CP0_WATCHHI), 0u);
        // Count restarted from 0 in startup and has counted only since.
        EXPECT_LT(b.cp0(CP0_COUNT), r.insns / cfg.count_divider);
        EXPECT_NE(cfg.count, 0u);
    }
};

TEST_F(StartupOnBoard, BootedAtTheLoadAddressCopiesAndCleansEveryLine)
{
    Config cfg = firmware_config();
    Board b(cfg);
    // Stores into the copy's destination, into loader_state, and anywhere else.
    const size_t copy_watch = b.add_store_watch(link_address, layout.loader_state);
    const size_t state_watch = b.add_store_watch(layout.loader_state, layout.loader_state + 32);
    const size_t below_watch = b.add_store_watch(KSEG0_BASE, link_address);
    const size_t above_watch =
        b.add_store_watch(layout.loader_state + 32, KSEG0_BASE + (cfg.ram_mib << 20));
    for (uint32_t w = 0; w < 8; ++w)
        ASSERT_EQ(b.read32(layout.loader_state + 4 * w), cfg.ram_pattern);

    board::RunResult r = boot_to_loader_run(b, false);
    expect_common_state(b, r, cfg);
    EXPECT_EQ(b.cp0(CP0_STATUS), 0x10400000u) << "Status from the firmware's 0x00400004";
    EXPECT_LT(r.cpu.gpr[reg_ra] - load_address, 0x100u) << "ra: a run address inside startup";

    // Exactly the stretch, word by word: the image, then what followed the
    // load copy in RAM.
    const board::StoreWatch& copy = b.store_watch(copy_watch);
    EXPECT_EQ(copy.count, stretch() / 4);
    EXPECT_EQ(copy.lowest, link_address);
    EXPECT_EQ(copy.highest, layout.loader_state - 1);
    EXPECT_EQ(b.read_bytes(link_address, stretch()), b.read_bytes(load_address, stretch()));
    EXPECT_EQ(b.read_bytes(link_address, uint32_t(raw_image.size())), raw_image);
    EXPECT_EQ(b.store_watch(state_watch).count, 8u);
    EXPECT_EQ(b.store_watch(below_watch).count, 0u);
    EXPECT_EQ(b.store_watch(above_watch).count, 0u);

    // Every line of the copy: data cache written back, then the instruction
    // cache line dropped; then one sync.
    const auto& ops = b.cache_ops();
    const uint32_t lines = ((layout.loader_state & ~31u) - link_address) / 32;
    ASSERT_EQ(ops.size(), 2u * lines);
    for (uint32_t i = 0; i < lines; ++i) {
        const uint32_t line = link_address + 32 * i;
        ASSERT_EQ(ops[2 * i].op, Hit_Writeback_Inv_D) << "line " << std::hex << line;
        ASSERT_EQ(ops[2 * i].addr, line);
        ASSERT_EQ(ops[2 * i + 1].op, Hit_Invalidate_I) << "line " << std::hex << line;
        ASSERT_EQ(ops[2 * i + 1].addr, line);
    }
    EXPECT_EQ(b.sync_count(), 1u);
}

TEST_F(StartupOnBoard, EnteredAtLinkAddressNeitherCopiesNorCleans)
{
    Config cfg = firmware_config();
    Board b(cfg);
    const size_t copy_watch = b.add_store_watch(link_address, layout.loader_state);
    board::RunResult r = boot_to_loader_run(b, true);
    expect_common_state(b, r, cfg);
    EXPECT_EQ(b.cp0(CP0_STATUS), 0x10400000u);
    EXPECT_EQ(b.store_watch(copy_watch).count, 0u);
    EXPECT_TRUE(b.cache_ops().empty());
    EXPECT_EQ(b.sync_count(), 0u);
    EXPECT_EQ(b.read_bytes(link_address, uint32_t(raw_image.size())), raw_image);
}

struct StatusCase {
    uint32_t firmware, loader;
};

void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << std::hex << c.firmware << " -> " << c.loader;
}

class StartupStatus : public StartupOnBoard, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StartupStatus, SetsCu0AndClearsModeBitsOnly)
{
    Config cfg = firmware_config();
    cfg.status = GetParam().firmware;
    Board b(cfg);
    board::RunResult r = boot_to_loader_run(b, false);
    expect_common_state(b, r, cfg);
    EXPECT_EQ(b.cp0(CP0_STATUS), GetParam().loader) << std::hex << "from " << GetParam().firmware;
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, StartupStatus,
    ::testing::Values(StatusCase{0x00400004, 0x10400000}, StatusCase{0x0040ff13, 0x1040ff00},
                      StatusCase{0xffffffff, 0xffffffe0}, StatusCase{0x00000000, 0x10000000}),
    [](const auto& info) { return "status_" + hex_digits(info.param.firmware); });

}  // namespace
}  // namespace corvane::test

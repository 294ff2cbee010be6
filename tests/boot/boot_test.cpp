// The whole loader, booted on the board model as the boot firmware boots it:
// the executable's segment at 0x80001000, entry at its first byte. Checks
// the console transcripts byte for byte as they leave the port, the
// registers at the kernel's first instruction, the cache maintenance over
// the kernel and the sizes that a header can carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "board/board.h"
#include "corvane/hw/mips32.h"
#include "corvane/layout.h"
#include "tests/packets/packet_encoder.h"
#include "tests/support/image.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

const std::string banner = "\n\nCorvane kernel loader for MIPS based SoC\n";
const std::string notice = "The kernel travels LZMA-compressed inside this loader.\n";
const std::string halted = "\nSystem halted!\n";

// What the port carries for a text: every line feed followed by a carriage return.
std::string on_the_line(const std::string& text)
{
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += '\r';
    }
    return out;
}

// A booted board with what the tests look at.
struct Boot {
    std::unique_ptr<board::Board> board;
    board::RunResult run;
    std::string uart;
    std::vector<board::CacheOpRecord> kernel_ops;  // cache ops below link_address
    uint32_t loader_halt = 0, stack_top = 0;
};

Boot boot(const TestImage& img, board::Config cfg = {}, bool at_link_address = false)
{
    Boot r;
    r.board = std::make_unique<board::Board>(cfg);
    board::Board& b = *r.board;
    if (at_link_address)
        b.load_elf_at(img.elf.string(), link_address);
    else
        b.load_elf(img.elf.string());
    b.load_symbols(img.linked.string());
    r.run = b.boot();
    r.uart = b.uart_bytes();
    for (const auto& op : b.cache_ops())
        if (op.addr < link_address)
            r.kernel_ops.push_back(op);
    r.loader_halt = b.symbol("loader_halt");
    r.stack_top = b.symbol("stack_top");
    return r;
}

// The lines that the kernel's maintenance treated, each checked to get
// Hit_Writeback_Inv_D and then Hit_Invalidate_I, once, in ascending order.
std::vector<uint32_t> treated_lines(const std::vector<board::CacheOpRecord>& ops)
{
    std::vector<uint32_t> lines;
    EXPECT_EQ(ops.size() % 2, 0u);
    for (size_t i = 0; i + 1 < ops.size(); i += 2) {
        EXPECT_EQ(ops[i].op, Hit_Writeback_Inv_D) << "op " << i;
        EXPECT_EQ(ops[i + 1].op, Hit_Invalidate_I) << "op " << i + 1;
        EXPECT_EQ(ops[i].addr, ops[i + 1].addr);
        if (!lines.empty()) {
            EXPECT_EQ(ops[i].addr, lines.back() + CACHE_LINE_SIZE);
        }
        lines.push_back(ops[i].addr);
    }
    return lines;
}

uint32_t pattern_word() { return board::Config{}.ram_pattern; }

// --- console transcripts -------------------------------------------------

struct TranscriptCase {
    std::string name;
    Bytes (*payload)();  // nullptr: the demo kernel through the normal build
    std::string after_notice;
    board::Stop stop;
};

Bytes props_224_stream()
{
    // lc 8, lp 4, pb 4: the largest properties, a 12.6 MB workspace.
    StreamOptions o;
    o.lc = 8, o.lp = 4, o.pb = 4, o.size = 3;
    return encode_stream(literals("abc"), o).payload;
}

Bytes props_225_stream()
{
    Bytes p = props_224_stream();
    p[0] = 225;
    return p;
}

Bytes cut_stream()
{
    Bytes p = liblzma_encode(text_data(20000));
    p.resize(p.size() / 2);
    return p;
}

void PrintTo(const TranscriptCase& c, std::ostream* os) { *os << c.name; }

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, LeavesThePortByteForByte)
{
    const TranscriptCase& c = GetParam();
    const TestImage img =
        c.payload ? image_with_payload(c.payload()) : image_with_kernel(demo_kernel());
    const Boot r = boot(img);
    EXPECT_EQ(r.uart, on_the_line(banner + notice + c.after_notice));
    ASSERT_EQ(r.run.stop, c.stop) << (r.run.fault ? r.run.fault->what : "");
    if (c.stop == board::Stop::halted) {
        EXPECT_EQ(r.run.pc, r.loader_halt);
        EXPECT_TRUE(r.kernel_ops.empty()) << "no cache line is touched on a failure";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Boot, Transcript,
    ::testing::Values(
        TranscriptCase{"success", nullptr,
                       "Decompressing kernel... done!\nStarting kernel at 80001000...\n\n",
                       board::Stop::kernel_entered},
        TranscriptCase{"props_224", props_224_stream,
                       "Decompressing kernel... done!\nStarting kernel at 80001000...\n\n",
                       board::Stop::kernel_entered},
        TranscriptCase{"props_225", props_225_stream,
                       "Incorrect LZMA stream properties!\n" + halted, board::Stop::halted},
        TranscriptCase{"data_error", cut_stream,
                       "Decompressing kernel... failed, data error!\n" + halted,
                       board::Stop::halted}),
    [](const auto& info) { return info.param.name; });

// The banner and the notice come before anything of the payload is read,
// and kernel_load_address is set before the header reader runs.
TEST(BootOrder, BannerAndNoticeBeforeTheHeader)
{
    const TestImage img = image_with_payload(props_225_stream());
    board::Board b;
    b.load_elf(img.elf.string());
    b.load_symbols(img.linked.string());
    b.set_breakpoint(b.symbol("payload_read_header"));
    const board::RunResult r = b.boot();
    ASSERT_EQ(r.stop, board::Stop::breakpoint);
    EXPECT_EQ(b.uart_bytes(), on_the_line(banner + notice));
    const uint32_t state = b.symbol("loader_state");
    EXPECT_EQ(b.read32(state + 4), 0u) << "payload_cursor not yet set";
    EXPECT_EQ(b.read32(state + 28), load_address) << "kernel_load_address";
}

// --- hand-off --------------------------------------------------------------

struct HandOffCase {
    std::string name;
    std::array<uint32_t, 4> args;
};

void PrintTo(const HandOffCase& c, std::ostream* os) { *os << c.name; }

class HandOff : public ::testing::TestWithParam<HandOffCase> {
protected:
    static std::optional<TestImage> img;
    static void SetUpTestSuite() { img = image_with_kernel(demo_kernel()); }
    static void TearDownTestSuite() { img.reset(); }
    void SetUp() override { ASSERT_TRUE(img) << "no image: its build failed"; }
};
std::optional<TestImage> HandOff::img;

TEST_P(HandOff, KernelGetsTheFirmwareWords)
{
    board::Config cfg;
    cfg.args = GetParam().args;
    cfg.run_kernel = true;
    const Boot r = boot(*img, cfg);
    ASSERT_TRUE(r.run.kernel.has_value()) << board::stop_name(r.run.stop);
    const board::Cpu& k = r.run.kernel->cpu;
    EXPECT_EQ(k.pc, load_address);
    EXPECT_EQ(k.gpr[25], load_address) << "t9";
    EXPECT_EQ(k.gpr[29], r.stack_top - stack_arg_area) << "sp";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(k.gpr[4 + i], cfg.args[i]) << "a" << i;
    EXPECT_GE(r.run.kernel->from_pc, link_address);
    EXPECT_FALSE(k.gpr[31] >= link_address && k.gpr[31] < r.stack_top)
        << "ra leads back into the loader: " << std::hex << k.gpr[31];

    // The kernel ran (no coherence fault) and saw the same, and the address
    // printed is the one jumped to.
    EXPECT_EQ(r.run.stop, board::Stop::halted) << (r.run.fault ? r.run.fault->what : "");
    std::string line = "demo kernel:";
    const char* names[] = {"a0", "a1", "a2", "a3"};
    for (int i = 0; i < 4; ++i)
        line += std::string(" ") + names[i] + "=" + hex_digits(cfg.args[i]);
    line += " sp=" + hex_digits(r.stack_top - stack_arg_area) + " t9=" + hex_digits(load_address) +
            "\r\n";
    EXPECT_NE(r.uart.find("Starting kernel at " + hex_digits(k.pc) + "...\n\r\n\r" + line),
              std::string::npos)
        << r.uart;
}

INSTANTIATE_TEST_SUITE_P(
    Boot, HandOff,
    ::testing::Values(HandOffCase{"zeros", {0, 0, 0, 0}},
                      HandOffCase{"all_ones", {~0u, ~0u, ~0u, ~0u}},
                      HandOffCase{"addresses", {0x80000100, 0x8FFFFFF0, 0xBE000C00, 0x00000001}},
                      HandOffCase{"firmware_defaults", board::Config{}.args}),
    [](const auto& info) { return info.param.name; });

// --- the kernel's cache maintenance ----------------------------------------

struct LinesCase {
    uint32_t kernel_size;
    uint32_t lines;
};

void PrintTo(const LinesCase& c, std::ostream* os)
{
    *os << "kernel of " << c.kernel_size << " bytes, " << c.lines << " lines";
}

class KernelLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(KernelLines, FromTheFirstToTheLineOfTheLastByte)
{
    const LinesCase c = GetParam();
    const TestImage img = image_with_kernel(Bytes(c.kernel_size, 0));
    const Boot r = boot(img);
    ASSERT_EQ(r.run.stop, board::Stop::kernel_entered);
    const std::vector<uint32_t> lines = treated_lines(r.kernel_ops);
    ASSERT_EQ(lines.size(), c.lines);
    EXPECT_EQ(lines.front(), load_address);
    EXPECT_EQ(r.board->sync_count(), 1u) << "only the entry routine's sync";
}

INSTANTIATE_TEST_SUITE_P(Boot, KernelLines,
                         ::testing::Values(LinesCase{1, 1}, LinesCase{32, 1}, LinesCase{33, 2},
                                           LinesCase{4096, 128}),
                         [](const auto& info) {
                             return "size" + std::to_string(info.param.kernel_size);
                         });

// A header whose size is 0: nothing is decoded and no line is treated, the
// kernel is entered all the same.
TEST(KernelLinesZero, SizeZeroTreatsNoLine)
{
    StreamOptions o;
    o.size = 0;
    const TestImage img = image_with_payload(encode_stream({}, o).payload);
    const Boot r = boot(img);
    ASSERT_EQ(r.run.stop, board::Stop::kernel_entered) << (r.run.fault ? r.run.fault->what : "");
    EXPECT_NE(r.uart.find("Decompressing kernel... done!"), std::string::npos);
    EXPECT_TRUE(r.kernel_ops.empty());
}

// A 7,634,164-byte kernel: the demo kernel followed by real MIPS code,
// booted to its own line on the console.
TEST(FullSize, BootsAndRunsTheKernel)
{
    Bytes kernel = real_code_kernel();
    const Bytes demo = demo_kernel();
    std::copy(demo.begin(), demo.end(), kernel.begin());
    const TestImage img = image_with_kernel(kernel);

    board::Config cfg;
    cfg.run_kernel = true;
    const Boot r = boot(img, cfg);
    ASSERT_TRUE(r.run.kernel.has_value())
        << board::stop_name(r.run.stop) << (r.run.fault ? r.run.fault->what : "");
    EXPECT_EQ(r.run.stop, board::Stop::halted) << (r.run.fault ? r.run.fault->what : "");
    EXPECT_NE(r.uart.find("done!\n\rStarting kernel at 80001000...\n\r\n\rdemo kernel: a0="),
              std::string::npos);
    EXPECT_TRUE(r.board->read_bytes(load_address, uint32_t(kernel.size())) == kernel);

    const std::vector<uint32_t> lines = treated_lines(r.kernel_ops);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), load_address);
    EXPECT_EQ(lines.back(), (load_address + uint32_t(kernel.size()) - 1) & ~CACHE_LINE_MASK);
    EXPECT_EQ(lines.size(), 238568u);
    EXPECT_EQ(r.board->sync_count(), 1u);
    // The deepest call chain stays within 512 bytes below stack_top.
    EXPECT_GE(r.run.min_sp, r.stack_top - 512);
}

// --- sizes the header can carry --------------------------------------------

// An end marker before kernel_size: "done!", the maintenance still covers
// kernel_size bytes, and the bytes behind the decoded end keep what RAM
// held. The data is larger than the load copy, so those bytes were never
// part of it.
TEST(HeaderSize, EndMarkerBeforeTheRecordedSize)
{
    const Bytes data = text_data(64 * 1024);
    StreamSettings s;
    s.end_marker = true;
    Bytes payload = liblzma_encode(data, s);
    const uint32_t size = uint32_t(data.size()) + 100;
    set_header_size(payload, size);
    const TestImage img = image_with_payload(payload);
    ASSERT_LT(img.layout.image_end - link_address, data.size());

    const Boot r = boot(img);
    ASSERT_EQ(r.run.stop, board::Stop::kernel_entered);
    EXPECT_NE(r.uart.find("Decompressing kernel... done!"), std::string::npos);
    EXPECT_TRUE(r.board->read_bytes(load_address, uint32_t(data.size())) == data);
    for (uint32_t a = load_address + uint32_t(data.size()); a < load_address + size; a += 4)
        ASSERT_EQ(r.board->read32(a), pattern_word()) << std::hex << a;
    const std::vector<uint32_t> lines = treated_lines(r.kernel_ops);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), (load_address + size - 1) & ~CACHE_LINE_MASK);
}

// A header that records no size (all ones): with an end marker the kernel
// boots and the maintenance covers the room below link_address, no more.
TEST(HeaderSize, AllOnesWithEndMarkerBoots)
{
    const Bytes data = text_data(5000);
    StreamSettings s;
    s.size_recorded = false;
    const TestImage img = image_with_payload(liblzma_encode(data, s));
    const Boot r = boot(img);
    ASSERT_EQ(r.run.stop, board::Stop::kernel_entered) << (r.run.fault ? r.run.fault->what : "");
    ASSERT_FALSE(r.kernel_ops.empty());
    EXPECT_EQ(r.kernel_ops.front().addr, load_address);
    EXPECT_EQ(r.kernel_ops.back().addr, link_address - CACHE_LINE_SIZE);
    EXPECT_EQ(r.kernel_ops.size(), 2u * (kernel_room / CACHE_LINE_SIZE));
}

// All ones and no end marker: the decoding fills the room and stops there
// with a data error; nothing lands at or above link_address. The image is
// entered at link_address, so that no store of the relocation copy hides a
// stray one.
TEST(HeaderSize, AllOnesWithoutEndMarkerStopsAtTheRoom)
{
    const Bytes data(kernel_room + 4096, 0);
    Bytes payload = liblzma_encode(data);
    set_header_size(payload, ~uint64_t{0});
    const TestImage img = image_with_payload(payload);

    board::Board b;
    b.load_elf_at(img.elf.string(), link_address);
    b.load_symbols(img.linked.string());
    const uint32_t state = b.symbol("loader_state");
    const size_t image_watch = b.add_store_watch(link_address, state);
    const board::RunResult r = b.boot();
    ASSERT_EQ(r.stop, board::Stop::halted) << (r.fault ? r.fault->what : "");
    EXPECT_NE(b.uart_bytes().find("failed, data error!"), std::string::npos);
    EXPECT_EQ(b.store_watch(image_watch).count, 0u);
    EXPECT_EQ(b.read8(link_address - 1), 0) << "the room is filled to its last byte";
}

}  // namespace
}  // namespace corvane::test

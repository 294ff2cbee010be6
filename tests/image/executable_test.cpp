// The executable and the raw image, byte for byte, read back here
// independently of the writer (offsets as numbers, values by their <elf.h>
// names); the payload that the build embeds; and the build's determinism.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "corvane/layout.h"
#include "image/image_build.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

using image::build_image;
using image::BuildOptions;
using image::BuildResult;
using image::Layout;

// Runs build_image on inputs written to a scratch directory, then reads the outputs back and
// compares them with offsets and values worked out here. The parameterised test takes the length
// of the raw image and derives from it where the parts of the ELF file must lie, so a wrong length
// upsets the later checks too. The Payload tests cut the payload out of the raw image, from
// payload_start to the end, and hold it against liblzma or the input stream, or build twice and
// compare the outputs.
constexpr uint32_t align4(uint32_t v) { return (v + 3) & ~3u; }

// One ready stream of a chosen length (embedded unchecked), or a kernel
// compressed by the build; payload lengths both on and off a multiple of 4.
struct ExeCase {
    const char* name;
    size_t stream_len;  // 0: compress kernel_len bytes instead
    size_t kernel_len;
};

// googletest finds this by argument-dependent lookup and shows the case's name on failure instead
// of a dump of the struct's bytes.
void PrintTo(const ExeCase& c, std::ostream* os) { *os << c.name; }

// ScratchTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Executable : public ScratchTest, public ::testing::WithParamInterface<ExeCase> {};

TEST_P(Executable, MatchesTheLayoutFieldByField)
{
    const ExeCase& c = GetParam();
    BuildOptions o;
    Bytes input;
    if (c.stream_len) {
        input.resize(c.stream_len);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = uint8_t(0xA5 ^ (i * 7));
        o.payload = path("stream.lzma");
        o.unchecked = true;
    } else {
        input = test_kernel(c.kernel_len);
        o.kernel = path("kernel.bin");
    }
    write_file(o.payload ? *o.payload : *o.kernel, input);
    o.out_elf = path("loader.elf");
    o.out_bin = path("loader.bin");
    BuildResult r = build_image(o);
    ASSERT_TRUE(r.ok) << r.error;
    const Layout& l = r.layout;

    // The raw image: code from link_address, payload_start on a 4-byte
    // boundary, the payload up to image_end with nothing behind it.
    const Bytes img = read_file(path("loader.bin"));
    const uint32_t len = uint32_t(img.size());
    EXPECT_EQ(l.image_end - link_address, len);
    EXPECT_EQ(l.payload_start % 4, 0u);
    EXPECT_EQ(l.image_end - l.payload_start, l.payload_size);
    EXPECT_EQ(le32(img, 0), 0x40809000u) << "startup's first instruction (mtc0 zero, WatchLo)";
    if (c.stream_len) {
        ASSERT_EQ(l.payload_size, c.stream_len);
        EXPECT_TRUE(
            std::equal(input.begin(), input.end(), img.begin() + (l.payload_start - link_address)));
    }
    EXPECT_EQ(l.loader_state, ((l.image_end + 31) & ~31u) + 0x80000);
    EXPECT_EQ(l.stack_top, l.loader_state + 32 + 8192);

    const Bytes f = read_file(path("loader.elf"));
    const uint32_t symtab = align4(0x1000 + len), strtab = symtab + 96, shstrtab = strtab + 81;
    const uint32_t shoff = align4(shstrtab + 33);
    ASSERT_EQ(f.size(), shoff + 200u);

    // ELF header.
    const uint8_t ident[16] = {ELFMAG0,    ELFMAG1,     ELFMAG2,   ELFMAG3,
                               ELFCLASS32, ELFDATA2LSB, EV_CURRENT};
    EXPECT_EQ(std::memcmp(f.data(), ident, 16), 0);
    const uint32_t ehdr[][3] = {
        // offset, width, value
        {16, 2, ET_EXEC}, {18, 2, EM_MIPS}, {20, 4, EV_CURRENT}, {24, 4, 0x80001000}, {28, 4, 52},
        {32, 4, shoff},   {36, 4, 0},       {40, 2, 52},         {42, 2, 32},         {44, 2, 1},
        {46, 2, 40},      {48, 2, 5},       {50, 2, 4}};
    for (const auto& e : ehdr)
        EXPECT_EQ(e[1] == 2 ? le16(f, e[0]) : le32(f, e[0]), e[2]) << "ELF header offset " << e[0];

    // Program header, then zero bytes up to .text.
    const uint32_t phdr[] = {PT_LOAD, 0x1000, 0x80001000,  0x80001000,
                             len,     len,    PF_R | PF_X, 0x1000};
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(le32(f, 52 + 4 * i), phdr[i]) << "program header word " << i;
    EXPECT_TRUE(std::all_of(f.begin() + 84, f.begin() + 0x1000, [](uint8_t b) { return b == 0; }));

    // .text is the raw image, then zero bytes to a multiple of 4.
    EXPECT_TRUE(std::equal(img.begin(), img.end(), f.begin() + 0x1000));
    EXPECT_TRUE(std::all_of(f.begin() + 0x1000 + len, f.begin() + symtab,
                            [](uint8_t b) { return b == 0; }));

    // .symtab: name, value, size, info, other, section.
    const uint32_t local_section = ELF32_ST_INFO(STB_LOCAL, STT_SECTION);
    const uint32_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    const uint32_t syms[6][6] = {{0, 0, 0, 0, 0, 0},
                                 {0, 0x80001000, 0, local_section, 0, 1},
                                 {1, 0x80001000, 0, global, 0, 1},
                                 {9, len, 0, global, 0, SHN_ABS},
                                 {33, 0x80001000, 0, global, 0, 1},
                                 {58, 0x80001000 + len, 0, global, 0, 1}};
    for (unsigned i = 0; i < 6; ++i) {
        const uint32_t e = symtab + 16 * i;
        const uint32_t got[6] = {le32(f, e), le32(f, e + 4), le32(f, e + 8),
                                 f[e + 12],  f[e + 13],      le16(f, e + 14)};
        for (unsigned k = 0; k < 6; ++k)
            EXPECT_EQ(got[k], syms[i][k]) << "symbol " << i << " field " << k;
    }
    const char str[] =
        "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end";
    const char shstr[] = "\0.symtab\0.strtab\0.shstrtab\0.text";
    EXPECT_EQ(std::memcmp(f.data() + strtab, str, 81), 0);
    EXPECT_EQ(std::memcmp(f.data() + shstrtab, shstr, 33), 0);
    EXPECT_TRUE(std::all_of(f.begin() + shstrtab + 33, f.begin() + shoff,
                            [](uint8_t b) { return b == 0; }));

    // Section headers: name, type, flags, addr, offset, size, link, info, align, entsize.
    const uint32_t sh[5][10] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {27, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 0x80001000, 0x1000, len, 0, 0, 1, 0},
        {1, SHT_SYMTAB, 0, 0, symtab, 96, 3, 2, 4, 16},
        {9, SHT_STRTAB, 0, 0, strtab, 81, 0, 0, 1, 0},
        {17, SHT_STRTAB, 0, 0, shstrtab, 33, 0, 0, 1, 0}};
    for (unsigned i = 0; i < 5; ++i)
        for (unsigned k = 0; k < 10; ++k)
            EXPECT_EQ(le32(f, shoff + 40 * i + 4 * k), sh[i][k])
                << "section header " << i << " word " << k;

    // The cross binutils read it without a word of complaint.
    for (const char* tool : {CORVANE_CROSS_READELF, CORVANE_CROSS_OBJDUMP}) {
        const char* flag = tool == std::string(CORVANE_CROSS_READELF) ? "-a" : "-d";
        const CommandResult t = run_command({tool, flag, path("loader.elf")});
        EXPECT_EQ(t.exit_status, 0) << tool;
        EXPECT_EQ(t.err, "") << tool;
    }
}

// The payload starts on a multiple of 4, so its length decides the padding behind .text: none for
// 64, one byte for 67, three for 13.
INSTANTIATE_TEST_SUITE_P(Payloads, Executable,
                         ::testing::Values(ExeCase{"stream_multiple_of_4", 64, 0},
                                           ExeCase{"stream_off_by_3", 67, 0},
                                           ExeCase{"stream_off_by_1", 13, 0},
                                           ExeCase{"compressed_kernel", 0, 0x9000}),
                         [](const auto& info) { return std::string(info.param.name); });

using Payload = ScratchTest;

// liblzma's .lzma decoder's output, when the stream is one complete stream
// with nothing behind it.
std::optional<Bytes> whole_stream(const Bytes& s)
{
    size_t unread = 0;
    std::optional<Bytes> out = liblzma_decode(s, 4 << 20, &unread);
    if (unread != 0)
        return std::nullopt;
    return out;
}

TEST_F(Payload, CompressedKernelRecordsItsSizeAndHasNoEndMarker)
{
    const Bytes kernel = test_kernel(0x12345);
    write_file(path("kernel.bin"), kernel);
    BuildOptions o;
    o.kernel = path("kernel.bin");
    o.out_elf = path("loader.elf");
    o.out_bin = path("loader.bin");
    o.lzma = {3, 0, 2, 1u << 16};
    BuildResult r = build_image(o);
    ASSERT_TRUE(r.ok) << r.error;
    const Bytes img = read_file(path("loader.bin"));
    const Bytes s(img.begin() + (r.layout.payload_start - link_address), img.end());
    ASSERT_GE(s.size(), 13u);
    const uint8_t header[13] = {0x5d, 0, 0, 1, 0, 0x45, 0x23, 0x01, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s.data(), header, 13), 0);
    EXPECT_EQ(whole_stream(s), kernel);
    // Without the recorded size the decoder needs an end marker: there is none.
    Bytes unsized = s;
    set_header_size(unsized, ~uint64_t{0});
    EXPECT_FALSE(whole_stream(unsized).has_value());
    EXPECT_EQ(r.layout.kernel_size, kernel.size());
}

TEST_F(Payload, ReadyStreamWithoutRecordedSizeGetsTheTrueSize)
{
    // As the common .lzma tools write it: all-ones size, end marker.
    const Bytes kernel = test_kernel(0x8001);
    StreamSettings fast;
    fast.preset = 1;
    fast.size_recorded = false;
    const Bytes s = liblzma_encode(kernel, fast);
    write_file(path("stream.lzma"), s);

    BuildOptions o;
    o.payload = path("stream.lzma");
    o.out_elf = path("loader.elf");
    o.out_bin = path("loader.bin");
    BuildResult r = build_image(o);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.layout.kernel_size, kernel.size());
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("true size 32769 was written"), std::string::npos)
        << r.warnings[0];
    const Bytes img = read_file(path("loader.bin"));
    Bytes expect = s;
    const uint8_t size_le[8] = {0x01, 0x80, 0, 0, 0, 0, 0, 0};
    std::copy(size_le, size_le + 8, expect.begin() + 5);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(),
                           img.begin() + (r.layout.payload_start - link_address)));
    EXPECT_EQ(img.size(), r.layout.payload_start - link_address + s.size());
    EXPECT_EQ(read_file(path("stream.lzma")), s) << "the input stays as it was";
}

TEST_F(Payload, SameInputsGiveTheSameBytes)
{
    write_file(path("kernel.bin"), test_kernel(0x20000, 7));
    std::vector<Bytes> outs[2];
    for (int round = 0; round < 2; ++round) {
        BuildOptions o;
        o.kernel = path("kernel.bin");
        // The rounds use the same file names in different directories, so an output that recorded
        // its full path would differ.
        const std::string d = path("r" + std::to_string(round));
        fs::create_directory(d);
        o.out_elf = d + "/loader.elf";
        o.out_bin = d + "/loader.bin";
        o.out_map = d + "/loader.map";
        o.out_linked = d + "/loader.linked.elf";
        BuildResult r = build_image(o);
        ASSERT_TRUE(r.ok) << r.error;
        for (const char* n : {"/loader.elf", "/loader.bin", "/loader.map", "/loader.linked.elf"})
            outs[round].push_back(read_file(d + n));
    }
    for (size_t i = 0; i < outs[0].size(); ++i) {
        // read_file gives an empty vector for a file it can't open, so two missing outputs would
        // otherwise compare equal.
        EXPECT_FALSE(outs[0][i].empty());
        EXPECT_EQ(outs[0][i], outs[1][i]) << "output " << i;
    }
}

}  // namespace
}  // namespace corvane::test

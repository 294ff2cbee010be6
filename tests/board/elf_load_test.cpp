// The boot firmware's load of an executable on the board: every byte of
// RAM from one segment, in any header order and through either unmapped
// segment, zeros past a segment's file part; and the refusals that keep a
// load's cost to the RAM it fills, made before any byte is loaded.
#include "board/board.h"
#include "host/exit_status.h"
#include "tests/board/crafted_elf.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvane::test {
namespace {

using test::Bytes;
using test::hex;

constexpr uint32_t entry = 0x80100000;
constexpr uint32_t pattern = board::Config{}.ram_pattern;

Bytes body(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * 7 + 1);
    return b;
}

Bytes zeros(size_t n) { return Bytes(n, 0); }

Bytes pattern_words(size_t words)
{
    Bytes b;
    for (size_t i = 0; i < words; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(uint8_t(pattern >> (8 * k)));
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<CraftedSegment> repeated(size_t count, CraftedSegment s)
{
    return std::vector<CraftedSegment>(count, s);
}

std::vector<CraftedSegment> in_a_row(uint32_t count, uint32_t part)
{
    std::vector<CraftedSegment> segs;
    for (uint32_t i = 0; i < count; ++i)
        segs.push_back({i * part, entry + i * part, part, part});
    return segs;
}

struct LoadCase {
    const char* name;
    std::vector<CraftedSegment> segs;
    size_t body_size;
    Bytes ram;  // from entry on, after the load
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class ElfLoad : public test::ScratchTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(ElfLoad, FillsRamFromTheSegments)
{
    const LoadCase& c = GetParam();
    test::write_file(dir / "image.elf", crafted_elf(entry, c.segs, body(c.body_size)));
    board::Board b;
    b.load_elf(path("image.elf"));
    EXPECT_EQ(hex(b.entry()), hex(entry));
    EXPECT_TRUE(b.read_bytes(entry, uint32_t(c.ram.size())) == c.ram);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ElfLoad,
    ::testing::Values(
        LoadCase{"one_header", {{0, entry, 4096, 4096}}, 4096, body(4096) + pattern_words(4)},
        LoadCase{"sixteen_in_a_row", in_a_row(16, 256), 4096, body(4096) + pattern_words(4)},
        LoadCase{"listed_high_first",
                 {{2048, entry + 2048, 2048, 2048}, {0, entry, 2048, 2048}},
                 4096,
                 body(4096) + pattern_words(4)},
        LoadCase{"through_kseg1",
                 {{0, entry | 0x20000000, 4096, 4096}},
                 4096,
                 body(4096) + pattern_words(4)},
        LoadCase{
            "zero_fill", {{0, entry, 256, 1024}}, 256, body(256) + zeros(768) + pattern_words(4)},
        // No file part at all: nothing is read from the file.
        LoadCase{"file_size_zero", {{0, entry, 0, 64}}, 0, zeros(64) + pattern_words(4)},
        LoadCase{"empty_header_skipped",
                 {{0, entry, 0, 0}, {0, entry, 64, 64}},
                 64,
                 body(64) + pattern_words(4)}),
    [](const auto& info) { return std::string(info.param.name); });

// Segment 0 of every refused image lies here, apart from the rest: it must
// stay unloaded.
constexpr uint32_t first_segment = 0x80200000;

struct RefusalCase {
    const char* name;
    std::vector<CraftedSegment> segs;  // behind segment 0
    size_t body_size;
    const char* word;  // in the message
    uint32_t entry_at = entry;
    uint32_t ram_mib = 256;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ElfRefusal : public test::ScratchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ElfRefusal, RefusedBeforeAnythingIsLoaded)
{
    const RefusalCase& c = GetParam();
    std::vector<CraftedSegment> segs{{0, first_segment, 16, 16}};
    segs.insert(segs.end(), c.segs.begin(), c.segs.end());
    test::write_file(dir / "image.elf",
                     crafted_elf(c.entry_at, segs, body(std::max<size_t>(c.body_size, 16))));
    board::Config cfg;
    cfg.ram_mib = c.ram_mib;
    board::Board b(cfg);
    try {
        b.load_elf(path("image.elf"));
        FAIL() << "loaded";
    } catch (const board::LoadError& e) {
        EXPECT_EQ(e.status(), host::exit_data);
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(path("image.elf") + ": ", 0), 0u) << what;
        EXPECT_NE(what.find(c.word), std::string::npos) << what;
    }
    EXPECT_EQ(hex(b.read32(first_segment)), hex(pattern));
}

constexpr uint32_t ram_256 = 256u << 20;

INSTANTIATE_TEST_SUITE_P(
    Headers, ElfRefusal,
    ::testing::Values(
        RefusalCase{"same_address", repeated(2, {0, entry, 4096, 4096}), 4096, "overlap"},
        RefusalCase{"last_byte_shared",
                    {{0, entry, 4096, 4096}, {0, entry + 4095, 16, 16}},
                    4096,
                    "overlap"},
        RefusalCase{"same_bytes_through_kseg1",
                    {{0, entry, 64, 64}, {0, entry | 0x20000000, 64, 64}},
                    64,
                    "overlap"},
        RefusalCase{"thousands_over_one_blob", repeated(4000, {0, entry, 65536, 65536}), 65536,
                    "overlap"},
        RefusalCase{"hundreds_of_whole_ram_zero_fills", repeated(300, {0, 0x80000000, 0, ram_256}),
                    0, "overlap"},
        RefusalCase{
            "past_the_end_of_ram", {{0, 0x80000000 + ram_256 - 16, 32, 32}}, 32, "outside RAM"},
        RefusalCase{"wraps_past_kseg0", {{0, 0x9FFFFFF0, 0, 0x100}}, 0, "outside RAM"},
        RefusalCase{"kuseg", {{0, 0x00100000, 16, 16}}, 16, "outside RAM"},
        RefusalCase{"kseg2", {{0, 0xC0000000, 16, 16}}, 16, "outside RAM"},
        RefusalCase{"file_part_past_the_file", {{0, entry, 4096, 4096}}, 64, "truncated"},
        RefusalCase{"file_part_above_memory_size", {{0, entry, 64, 16}}, 64, "above its memory"},
        RefusalCase{"entry_outside_ram", {}, 0, "entry", 0x90000000},
        // More than 4 MiB of RAM and 16 MiB of headers can hold.
        RefusalCase{"file_larger_than_ram_and_headers", {}, 20u << 20, "larger than", entry, 4}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

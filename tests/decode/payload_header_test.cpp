// The payload header, the properties split and the workspace bound, through
// the host binding: what the boot sequence's first two steps leave in
// loader_state.
#include <gtest/gtest.h>

#include "decode/host_decode.h"
#include "decode/range_decoder.h"
#include "tests/support/bytes.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

using decode::host_decode;
using decode::host_decode_result;
using decode::workspace_fits;

// A header and five LZMA data bytes: enough for rc_init, so that a valid
// header with a decoded size of 0 decodes to nothing, successfully.
Bytes payload_with_header(uint8_t props, uint32_t dict, uint8_t s0, uint8_t s1, uint8_t s2,
                          uint8_t s3, uint32_t high = 0)
{
    Bytes p = lzma_header(props, dict, 0);
    p[5] = s0, p[6] = s1, p[7] = s2, p[8] = s3;
    for (int i = 0; i < 4; ++i)
        p[9 + i] = uint8_t(high >> (8 * i));
    p.insert(p.end(), 5, 0);
    return p;
}

struct PropsCase {
    uint8_t props;
    bool valid;
    uint32_t lc, lp, pb;
};

void PrintTo(const PropsCase& c, std::ostream* os)
{
    *os << "properties byte " << int(c.props);
    if (c.valid)
        *os << ": lc " << c.lc << " lp " << c.lp << " pb " << c.pb;
    else
        *os << ": invalid";
}

class PropsSplit : public ::testing::TestWithParam<PropsCase> {};

TEST_P(PropsSplit, SplitsOrRefusesWritingNothing)
{
    const PropsCase& c = GetParam();
    const Bytes p = payload_with_header(c.props, 0x200000, 0, 0, 0, 0);
    uint8_t out[16];
    const host_decode_result r = host_decode(p.data(), p.size(), out, sizeof out);
    EXPECT_EQ(r.props_valid, c.valid);
    EXPECT_EQ(r.lc, c.lc);
    EXPECT_EQ(r.lp, c.lp);
    EXPECT_EQ(r.pb, c.pb);
    // All 13 bytes are consumed whatever the properties byte holds, and the
    // decoding (of zero bytes) moves neither word.
    EXPECT_EQ(r.payload_cursor_offset, 13u);
    EXPECT_EQ(r.payload_remaining, p.size() - 13);
    EXPECT_EQ(r.ok, c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, PropsSplit,
    ::testing::Values(PropsCase{0x6D, true, 1, 2, 2}, PropsCase{0x5D, true, 3, 0, 2},
                      PropsCase{0, true, 0, 0, 0}, PropsCase{224, true, 8, 4, 4},
                      PropsCase{225, false, 0, 0, 0}, PropsCase{255, false, 0, 0, 0}),
    [](const auto& info) { return "props_" + std::to_string(info.param.props); });

struct SizeCase {
    uint8_t b[4];
    uint32_t kernel_size;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << "size bytes";
    for (uint8_t b : c.b)
        *os << " " << hex_digits(b).substr(6);
    *os << ": " << c.kernel_size;
}

class DecodedSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DecodedSize, LowWordTakenUnsigned)
{
    const SizeCase& c = GetParam();
    // Invalid properties: the size is stored all the same, and nothing is decoded.
    const Bytes p = payload_with_header(0xFF, 0, c.b[0], c.b[1], c.b[2], c.b[3], 0xFFFFFFFF);
    uint8_t out[1];
    const host_decode_result r = host_decode(p.data(), p.size(), out, sizeof out);
    EXPECT_FALSE(r.props_valid);
    EXPECT_EQ(r.kernel_size, c.kernel_size);
}

INSTANTIATE_TEST_SUITE_P(Bytes, DecodedSize,
                         ::testing::Values(SizeCase{{0xf4, 0x7c, 0x74, 0x00}, 7634164},
                                           SizeCase{{0xff, 0x00, 0x00, 0x00}, 255},
                                           SizeCase{{0x80, 0x80, 0x00, 0x00}, 32896}),
                         [](const auto& info) {
                             return "size_" + std::to_string(info.param.kernel_size);
                         });

// The dictionary size and the size's high word play no part: a real stream
// decodes the same with any values there.
TEST(PayloadHeader, DictionaryAndHighWordIgnored)
{
    const Bytes data = text_data(20'000);
    const Bytes base = liblzma_encode(data, {});
    Bytes want(data.size() + 8, 0);
    const host_decode_result r0 = host_decode(base.data(), base.size(), want.data(), want.size());
    ASSERT_TRUE(r0.ok);
    ASSERT_TRUE(std::equal(data.begin(), data.end(), want.begin()));

    for (int field : {1, 9}) {  // dictionary size, high word of the decoded size
        for (uint32_t v : {0u, 0x1000u, 0xFFFFFFFFu}) {
            Bytes p = base;
            for (int i = 0; i < 4; ++i)
                p[field + i] = uint8_t(v >> (8 * i));
            Bytes out(want.size(), 0);
            const host_decode_result r = host_decode(p.data(), p.size(), out.data(), out.size());
            EXPECT_TRUE(r.ok) << field << " " << v;
            EXPECT_EQ(r.kernel_size, r0.kernel_size);
            EXPECT_EQ(r.lc, r0.lc);
            EXPECT_EQ(r.lp, r0.lp);
            EXPECT_EQ(r.pb, r0.pb);
            EXPECT_EQ(out, want) << field << " " << v;
            EXPECT_EQ(r.payload_cursor_offset, 13u);
            EXPECT_EQ(r.payload_remaining, p.size() - 13);
        }
    }
}

// --- workspace bound -------------------------------------------------------------

TEST(Workspace, CellsPerProperties)
{
    EXPECT_EQ(lzma::workspace_cells(0, 0), 2614u);
    EXPECT_EQ(lzma::workspace_cells(1, 2), 7990u);
    EXPECT_EQ(lzma::workspace_cells(8, 4), 3147574u);
}

struct BoundCase {
    uint32_t base, lc, lp, ram_end;
    bool fits;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << "lc " << c.lc << " lp " << c.lp << " from " << hex(c.base) << ", RAM to "
        << hex(c.ram_end) << (c.fits ? ": fits" : ": beyond");
}

class WorkspaceBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(WorkspaceBound, EndsAtOrBelowRam)
{
    const BoundCase& c = GetParam();
    EXPECT_EQ(workspace_fits(c.base, c.lc, c.lp, c.ram_end), c.fits);
}

// The stack_top behind a payload of about 3.5 MB, 0x823E8440; RAM ends of
// 64, 48, 47 and 32 MiB.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkspaceBound,
    ::testing::Values(BoundCase{0x823E8440, 1, 2, 0x84000000, true},
                      BoundCase{0x823E8440, 8, 4, 0x84000000, true},  // ends 0x82FEA118
                      BoundCase{0x823E8440, 8, 4, 0x83000000, true},
                      BoundCase{0x823E8440, 8, 4, 0x82F00000, false},
                      BoundCase{0x823E8440, 1, 2, 0x823F0118, true},  // exactly to the end
                      BoundCase{0x823E8440, 1, 2, 0x823F0117, false},
                      BoundCase{0x823E8440, 0, 0, 0x82000000, false},  // base beyond RAM
                      BoundCase{0x84000000, 0, 0, 0x84000000, false}),
    [](const auto& info) {
        const BoundCase& c = info.param;
        return "lc" + std::to_string(c.lc) + "lp" + std::to_string(c.lp) + "_from_" +
               hex_digits(c.base) + "_ram_to_" + hex_digits(c.ram_end);
    });

// Through lzma_props_split on the host: the workspace is placed where the
// loader's link would put stack_top behind a payload of this length, so a
// payload of 21 MB leaves no room in 64 MiB for lc + lp = 12, while a
// smaller workspace still fits.
TEST(Workspace, LargePropertiesRefusedBehindLargePayload)
{
    for (const auto& [props, valid] :
         {std::pair{uint8_t(224), false}, std::pair{uint8_t(0x6D), true}}) {
        Bytes p = payload_with_header(props, 0, 0, 0, 0, 0);
        p.resize(21u << 20);
        uint8_t out[1];
        const host_decode_result r = host_decode(p.data(), p.size(), out, sizeof out);
        EXPECT_EQ(r.props_valid, valid) << int(props);
        if (!valid) {
            EXPECT_EQ(r.lc + r.lp + r.pb, 0u);
        }
    }
}

}  // namespace
}  // namespace corvane::test

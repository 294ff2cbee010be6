// The host build of the decoder against real streams from liblzma: exact
// output for data of several kinds and properties, with and without end
// marker and recorded size, and no byte read behind the stream's end.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/decode/host_run.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

enum class Kind { text, zeros, random, mips };
const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::text: return "text";
    case Kind::zeros: return "zeros";
    case Kind::random: return "random";
    case Kind::mips: return "mips";
    }
    return "?";
}

const Bytes& data_of(Kind k)
{
    static std::map<Kind, Bytes> cache;
    auto it = cache.find(k);
    if (it != cache.end())
        return it->second;
    Bytes d;
    switch (k) {
    case Kind::text: d = text_data(300'000); break;
    case Kind::zeros: d = Bytes(200'000, 0); break;
    case Kind::random: d = random_data(100'000, 7); break;
    case Kind::mips: d = mips_code(600'000); break;
    }
    return cache.emplace(k, std::move(d)).first->second;
}

// --- exact output --------------------------------------------------------------

struct StreamCase {
    Kind kind;
    uint32_t lc, lp, pb;
    // end_marker changes the stream only when the size is recorded; lzma_payload ignores it
    // otherwise and the stream gets a marker anyway. Unsized cases therefore set it to true, which
    // keeps their names correct.
    bool size_recorded, end_marker;
};

std::string case_name(const StreamCase& c)
{
    return std::string(kind_name(c.kind)) + "_lc" + std::to_string(c.lc) + "lp" +
           std::to_string(c.lp) + "pb" + std::to_string(c.pb) +
           (c.size_recorded ? "_sized" : "_unsized") + (c.end_marker ? "_marker" : "");
}

void PrintTo(const StreamCase& c, std::ostream* os) { *os << case_name(c); }

class LiblzmaStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(LiblzmaStream, DecodesExactlyAndReadsNoFurther)
{
    const StreamCase& c = GetParam();
    const Bytes& data = data_of(c.kind);
    StreamSettings s;
    s.lc = c.lc;
    s.lp = c.lp;
    s.pb = c.pb;
    s.size_recorded = c.size_recorded;
    s.end_marker = c.end_marker;
    const Bytes payload = liblzma_encode(data, s);
    ASSERT_EQ(liblzma_decode(payload, data.size()), data);

    const HostRun d = host_run(payload, data.size() + 4096);
    ASSERT_TRUE(d.r.props_valid);
    EXPECT_EQ(d.r.lc, c.lc);
    EXPECT_EQ(d.r.lp, c.lp);
    EXPECT_EQ(d.r.pb, c.pb);
    EXPECT_EQ(d.r.kernel_size, c.size_recorded ? uint32_t(data.size()) : 0xFFFFFFFFu);
    EXPECT_TRUE(d.r.ok);
    EXPECT_EQ(d.r.out_pos, data.size());
    EXPECT_TRUE(d.wrote_prefix(data));
    EXPECT_LE(d.r.input_read, payload.size() - 13);
    EXPECT_GT(d.r.adaptive_bits, 0u);

    // Bytes behind the stream are never read: 100 more change nothing.
    Bytes padded = payload;
    padded.insert(padded.end(), 100, 0x5C);
    const HostRun p = host_run(padded, data.size() + 4096);
    EXPECT_TRUE(p.r.ok);
    EXPECT_EQ(p.r.input_read, d.r.input_read);
    EXPECT_EQ(p.out.bytes(), d.out.bytes());
}

// liblzma encodes lc + lp <= 4 only.
const StreamCase stream_cases[] = {
    {Kind::text, 3, 0, 2, true, false},   {Kind::text, 3, 0, 2, false, true},
    {Kind::text, 0, 4, 4, true, true},    {Kind::text, 4, 0, 0, true, false},
    {Kind::text, 2, 2, 0, false, true},   {Kind::zeros, 3, 0, 2, true, false},
    {Kind::zeros, 0, 0, 0, false, true},  {Kind::random, 3, 0, 2, true, false},
    {Kind::random, 1, 2, 2, false, true}, {Kind::mips, 1, 2, 2, true, false},
    {Kind::mips, 1, 2, 2, false, true},   {Kind::mips, 0, 2, 2, true, true},
    {Kind::mips, 2, 1, 3, true, false},   {Kind::mips, 0, 4, 4, true, false},
};
INSTANTIATE_TEST_SUITE_P(Kinds, LiblzmaStream, ::testing::ValuesIn(stream_cases),
                         [](const auto& info) { return case_name(info.param); });

}  // namespace
}  // namespace corvane::test

// The host build of the decoder against real streams from liblzma: exact
// output for data of several kinds and properties, with and without end
// marker and recorded size. The data errors of real streams are in
// data_errors_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "decode/host_decode.h"
#include "tests/decode/lzma_streams.h"

namespace corvane::decode {
namespace {

using testing::Bytes;
using testing::StreamSettings;

constexpr uint8_t fill = 0xA5;  // output bytes the decoder has not written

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
    case Kind::text: d = testing::text_data(300'000); break;
    case Kind::zeros: d = Bytes(200'000, 0); break;
    case Kind::random: d = testing::random_data(100'000, 7); break;
    case Kind::mips: d = testing::mips_code(600'000); break;
    }
    return cache.emplace(k, std::move(d)).first->second;
}

struct Decoded {
    host_decode_result r;
    Bytes out;  // room bytes, then a guard of fill bytes
};

Decoded decode(const Bytes& payload, size_t room, size_t guard = 64)
{
    Decoded d;
    d.out.assign(room + guard, fill);
    d.r = host_decode(payload.data(), payload.size(), d.out.data(), room);
    return d;
}

// Bytes written: out[0 .. out_pos) equals want's prefix and everything from
// out_pos on still holds the fill.
::testing::AssertionResult wrote_prefix(const Decoded& d, const Bytes& want)
{
    const size_t n = d.r.out_pos;
    if (n > want.size())
        return ::testing::AssertionFailure() << "out_pos " << n << " beyond " << want.size();
    if (!std::equal(want.begin(), want.begin() + n, d.out.begin()))
        return ::testing::AssertionFailure() << "output differs below out_pos " << n;
    auto stray = std::find_if(d.out.begin() + n, d.out.end(), [](uint8_t b) { return b != fill; });
    if (stray != d.out.end())
        return ::testing::AssertionFailure()
               << "byte written at " << (stray - d.out.begin()) << ", beyond out_pos " << n;
    return ::testing::AssertionSuccess();
}

// --- exact output --------------------------------------------------------------

struct StreamCase {
    Kind kind;
    uint32_t lc, lp, pb;
    bool size_recorded, end_marker;
};

std::string case_name(const ::testing::TestParamInfo<StreamCase>& info)
{
    const StreamCase& c = info.param;
    return std::string(kind_name(c.kind)) + "_lc" + std::to_string(c.lc) + "lp" +
           std::to_string(c.lp) + "pb" + std::to_string(c.pb) +
           (c.size_recorded ? "_sized" : "_unsized") + (c.end_marker ? "_marker" : "");
}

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
    const Bytes payload = testing::lzma_payload(data, s);
    ASSERT_EQ(testing::liblzma_decode(payload), data);

    const Decoded d = decode(payload, data.size() + 4096);
    ASSERT_TRUE(d.r.props_valid);
    EXPECT_EQ(d.r.lc, c.lc);
    EXPECT_EQ(d.r.lp, c.lp);
    EXPECT_EQ(d.r.pb, c.pb);
    EXPECT_EQ(d.r.kernel_size, c.size_recorded ? uint32_t(data.size()) : 0xFFFFFFFFu);
    EXPECT_TRUE(d.r.ok);
    EXPECT_EQ(d.r.out_pos, data.size());
    EXPECT_TRUE(wrote_prefix(d, data));
    EXPECT_LE(d.r.input_read, payload.size() - 13);
    EXPECT_GT(d.r.adaptive_bits, 0u);

    // Bytes behind the stream are never read: 100 more change nothing.
    Bytes padded = payload;
    padded.insert(padded.end(), 100, 0x5C);
    const Decoded p = decode(padded, data.size() + 4096);
    EXPECT_TRUE(p.r.ok);
    EXPECT_EQ(p.r.input_read, d.r.input_read);
    EXPECT_EQ(p.out, d.out);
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
INSTANTIATE_TEST_SUITE_P(Kinds, LiblzmaStream, ::testing::ValuesIn(stream_cases), case_name);

}  // namespace
}  // namespace corvane::decode

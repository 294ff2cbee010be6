// The loader's MIPS decoder on the board model: full images around a
// literal-only stream, a stream of every packet kind, real streams from
// liblzma (the 7.6 MB real-code kernel among them) and damaged ones. The
// decoded bytes must be the host build's, nothing may be stored behind the
// output or into the image, and untouched RAM keeps its power-on pattern.
#include <gtest/gtest.h>

#include "board/board.h"
#include "corvane/layout.h"
#include "decode/host_decode.h"
#include "tests/decode/board_decode.h"
#include "tests/packets/packet_encoder.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

using decode::host_decode;
using decode::host_decode_result;

struct BoardCase {
    std::string name;
    Bytes payload;
    Bytes data;  // what the decoder must write (a prefix of it when failing)
    bool ok;
};

uint8_t pattern_byte(uint32_t addr)
{
    return uint8_t(board::Config{}.ram_pattern >> (8 * (addr & 3)));
}

void check_on_board(const BoardCase& c)
{
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> host_out(c.data.size() + 64);
    const host_decode_result host =
        host_decode(c.payload.data(), c.payload.size(), host_out.data(), host_out.size());
    ASSERT_TRUE(host.props_valid);
    ASSERT_EQ(host.ok, c.ok);

    constexpr uint32_t tail = 256;  // bytes behind the output that keep the pattern
    const BoardDecode d =
        decode_on_board(c.payload, host.out_pos + tail, load_address + host.out_pos);
    ASSERT_TRUE(d.props_valid);
    EXPECT_EQ(d.result, c.ok ? 0u : 1u);
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.begin() + host.out_pos, d.out.begin()));
    for (uint32_t i = host.out_pos; i < d.out.size(); ++i)
        ASSERT_EQ(d.out[i], pattern_byte(load_address + i)) << "byte " << i << " written";
    EXPECT_EQ(d.stores_behind_out, 0u);
    EXPECT_EQ(d.stores_in_image, 0u);
    EXPECT_EQ(d.stores_below_load, 0u);
    EXPECT_EQ(d.stores_past_workspace, 0u);

    // loader_state: the header's words as the header reader left them,
    // workspace_pointer at stack_top, kernel_load_address untouched.
    EXPECT_EQ(d.state[0], d.image_end - d.payload_start - 13);
    EXPECT_EQ(d.state[1], d.payload_start + 13);
    EXPECT_EQ(d.state[2], host.lc);
    EXPECT_EQ(d.state[3], host.lp);
    EXPECT_EQ(d.state[4], host.pb);
    EXPECT_EQ(d.state[5], d.stack_top);
    EXPECT_EQ(d.state[6], host.kernel_size);
    EXPECT_EQ(d.state[7], 0u);
}

BoardCase packet_case(std::string name, Script script, uint64_t size, bool ok)
{
    StreamOptions o;
    o.lc = 1, o.lp = 2, o.pb = 2;
    o.size = size;
    const EncodedStream s = encode_stream(script, o);
    return {std::move(name), s.payload, s.model, ok};
}

TEST(BoardDecode, LiteralOnlyStream)
{
    const Bytes text = text_data(3000);
    Script script =
        literals(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    script.push_back(end_marker());
    check_on_board(packet_case("literals", script, ~uint64_t{0}, true));
}

TEST(BoardDecode, EveryPacketKind)
{
    Script script = random_script(5, 4000);
    const EncodedStream probe = encode_stream(script);
    check_on_board(packet_case("packets", script, probe.model.size(), true));
}

TEST(BoardDecode, MatchBeyondTheOutput)
{
    Script script = literals("ABC");
    script.push_back(match(5, 3));  // distance 3 reaches before output byte 0
    script.push_back(literals("D")[0]);
    check_on_board(packet_case("far-match", script, 10, false));
}

TEST(BoardDecode, LiblzmaStreams)
{
    const Bytes code = mips_code(400'000);
    StreamSettings sized;
    sized.lc = 0, sized.lp = 2, sized.pb = 2;
    StreamSettings marked;
    marked.size_recorded = false;
    const Bytes p_sized = liblzma_encode(code, sized);
    const Bytes p_marked = liblzma_encode(code, marked);
    const Bytes truncated(p_sized.begin(), p_sized.begin() + p_sized.size() / 2);
    for (const BoardCase& c : {BoardCase{"mips-sized", p_sized, code, true},
                               BoardCase{"mips-marker", p_marked, code, true},
                               BoardCase{"mips-truncated", truncated, code, false}})
        check_on_board(c);
}

TEST(BoardDecode, RealCodeKernel)
{
    const Bytes kernel = real_code_kernel();
    check_on_board({"kernel", liblzma_encode(kernel, image_settings()), kernel, true});
}

// An invalid properties byte: refused on the board too, lc, lp and pb left 0.
TEST(BoardDecode, InvalidProperties)
{
    Bytes p = lzma_header(225, 0x10000, 10);
    p.insert(p.end(), 16, 0);
    const BoardDecode d = decode_on_board(p, 16, load_address);
    EXPECT_EQ(d.props, 225u);
    EXPECT_FALSE(d.props_valid);
    EXPECT_EQ(d.state[2] | d.state[3] | d.state[4], 0u);
    EXPECT_EQ(d.state[6], 10u);
    EXPECT_EQ(d.state[1], d.payload_start + 13);
}

}  // namespace
}  // namespace corvane::test

// Scripted LZMA streams through the host decoder: every row is a script of
// packets, a header and the outcome the decoder must give, checked byte for
// byte on an output buffer pre-filled with a pattern. Rows that are valid
// LZMA are decoded by liblzma too, which checks the packet encoder itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/decode/host_run.h"
#include "tests/packets/packet_encoder.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

constexpr uint64_t no_size = ~uint64_t{0};
constexpr size_t guard = Canary::guard;

// The expected output, built by hand: literal bytes and copies from a distance.
struct Out {
    Bytes b;
    Out& lit(std::string_view s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& lit(const Bytes& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& copy(uint32_t distance, uint32_t len)
    {
        for (uint32_t i = 0; i < len; ++i)
            b.push_back(b[b.size() - 1 - distance]);
        return *this;
    }
};

void add_bytes(Script& s, const Bytes& b)
{
    for (uint8_t x : b)
        s.push_back(literal(x));
}

// liblzma's decoding of a payload, or nothing when it refuses it. liblzma
// bounds distances by the header's dictionary size, which the loader
// ignores, so the dictionary field is raised first.
std::optional<Bytes> liblzma_decode_any_distance(Bytes payload, size_t max_out)
{
    const uint32_t dict = 1u << 24;
    for (uint32_t i = 0; i < lzma::dict_size_bytes; ++i)
        payload[lzma::dict_size_offset + i] = static_cast<uint8_t>(dict >> (8 * i));
    return liblzma_decode(payload, max_out);
}

// First bit of field `field` in packet `packet` before which the decoder takes
// in a byte: cutting the data just before that byte stops the decoding there.
std::optional<size_t> cut_before(const EncodedStream& s, uint32_t packet, Field field)
{
    for (size_t i = 1; i < s.bits.size(); ++i)
        if (s.bits[i].packet == packet && s.bits[i].field == field &&
            s.bits[i].bytes_read > s.bits[i - 1].bytes_read)
            return s.bits[i].bytes_read - 1;
    return std::nullopt;
}

struct Row {
    std::string name;
    Script script;
    StreamOptions opt;
    bool ok;
    Bytes expected;        // the output bytes: out_pos is their count
    size_t room = 0;       // decoder's room; 0: kernel_size (at most 1 MiB) + guard
    bool liblzma = false;  // valid LZMA: liblzma must produce `expected` too
    long input_read = -1;  // data bytes read; -1: derived for ok rows, else unchecked
};

StreamOptions sized(uint64_t size)
{
    StreamOptions o;
    o.size = size;
    return o;
}

std::vector<Row> rows()
{
    std::vector<Row> r;
    auto add = [&](Row row) { r.push_back(std::move(row)); };

    // Stream start and end.
    add({"size0_five_data_bytes", {}, sized(0), true, {}, 0, true});
    {
        StreamOptions o = sized(0);
        o.cut = 4;
        add({"size0_four_data_bytes", {}, o, false, {}});
        o.size = 10;
        add({"size10_four_data_bytes", literals("ABC"), o, false, {}});
    }
    add({"end_marker_first_size10", {end_marker()}, sized(10), true, {}});
    {
        Script s = literals("ABC");
        s.push_back(end_marker());
        add({"abc_end_marker_size10", s, sized(10), true, Out().lit("ABC").b});
    }
    {
        // The marker's bytes lie beyond the last byte the five literals need.
        Script s = literals("ABCDE");
        s.push_back(end_marker());
        StreamOptions o = sized(5);
        o.cut = encode_stream(s, o).packets[4].bytes_needed;
        add({"end_marker_after_size_never_read", s, o, true, Out().lit("ABCDE").b});
    }
    {
        Script s = literals("twenty literal bytes");
        s.push_back(match(13, 4));
        s.push_back(end_marker());
        Bytes out = Out().lit("twenty literal bytes").copy(4, 13).b;
        add({"no_size_33_bytes_end_marker", s, sized(no_size), true, out, 33 + guard, true});
        add({"no_size_room_full_before_end_marker", s, sized(no_size), false, out, 33});
        add({"end_marker_long_length", literals("x"), sized(no_size), true, Out().lit("x").b, 0,
             true});
        r.back().script.push_back(end_marker(273));
    }
    {
        Script s = literals("ABCDEFGH");
        add({"size_equals_room", s, sized(8), true, Out().lit("ABCDEFGH").b, 8, true});
        s.push_back(end_marker());
        StreamOptions o = sized(no_size);
        o.junk = random_data(100, 1);
        add({"junk_after_end_marker", s, o, true, Out().lit("ABCDEFGH").b, 0, true});
        s.pop_back();
        o.size = 8;
        add({"junk_after_size_end", s, o, true, Out().lit("ABCDEFGH").b, 0, true});
        add({"size_high_word_ignored", s, sized(uint64_t{0x12345678} << 32 | 8), true,
             Out().lit("ABCDEFGH").b});
    }
    {
        // The last bit leaves range below 2^24: a run of literals long enough
        // for that (fresh cells halve the range whatever the bit, so the
        // byte values alone do not choose it).
        Script s;
        Out out;
        while (s.size() < 64) {
            uint8_t byte = static_cast<uint8_t>("ABC"[s.size() % 3]);
            s.push_back(literal(byte));
            out.lit(Bytes{byte});
            if (encode_stream(s).last_bit_normalised)
                break;
        }
        StreamOptions o = sized(s.size());
        o.short_flush = true;
        EncodedStream e = encode_stream(s, o);
        if (!e.last_bit_normalised)
            throw std::logic_error("no literal run ends on a normalisation");
        add({"last_bit_range_low_at_input_end", s, o, false, out.b, 0, false,
             static_cast<long>(e.data_len)});
        o.junk = {0x00};
        // A full flush writes that byte as 0: liblzma takes this stream.
        add({"last_bit_range_low_one_more_byte_00", s, o, true, out.b, 0, true});
        o.junk = {0xFF, 0x13, 0x37};
        add({"last_bit_range_low_more_bytes_ff", s, o, true, out.b});
    }
    {
        StreamOptions o = sized(no_size);
        o.first_byte = 0xFF;
        Script s = random_script(11, 300);
        s.push_back(end_marker());
        add({"first_range_byte_ff", s, o, true, encode_stream(s).model});
    }

    // Matches and their bounds.
    {
        Script s = literals("x");
        s.push_back(match(5, 0));
        add({"x_match_d0_len5", s, sized(6), true, Out().lit("xxxxxx").b, 0, true});
    }
    {
        Script s = literals("ABC");
        s.push_back(match(5, 2));
        add({"abc_match_d2_len5", s, sized(8), true, Out().lit("ABCABCAB").b, 0, true});
        s.back() = match(5, 3);
        add({"abc_match_d3_len5", s, sized(8), false, Out().lit("ABC").b});
        for (uint32_t d : {0x80000000u, 0xBFFFFFFFu, 0xC0000000u, 0xFFFFFFFEu}) {
            s.back() = match(2, d);
            add({"abc_match_huge_distance_" + std::to_string(d), s, sized(8), false,
                 Out().lit("ABC").b});
        }
    }
    add({"first_packet_match", {match(5, 0)}, sized(10), false, {}});
    add({"first_packet_long_rep0", {long_rep(0, 2)}, sized(10), false, {}});
    add({"first_packet_long_rep3", {long_rep(3, 2)}, sized(10), false, {}});
    add({"first_packet_short_rep", {short_rep()}, sized(10), false, {}});
    {
        Script s = literals("AB");
        s.push_back(match(10, 1));
        add_literals(s, "XYZ");
        s.push_back(end_marker());
        add({"size_reached_inside_match", s, sized(5), true, Out().lit("ABABA").b});
        add({"no_size_room_reached_inside_match", s, sized(no_size), false, Out().lit("ABABA").b,
             5});
    }
    {
        Bytes prefix = random_data(5000, 2);
        Script s;
        add_bytes(s, prefix);
        s.push_back(match(20, 4500));
        add_literals(s, "end");
        Bytes out = Out().lit(prefix).copy(4500, 20).lit("end").b;
        StreamOptions o = sized(out.size());
        o.dict_size = 4096;
        add({"distance_beyond_dictionary_size", s, o, true, out, 0, true});
    }
    {
        // Reps after four matches; each copy's distance as the rep table gives it.
        Bytes prefix;
        for (int i = 0; i < 40; ++i)
            prefix.push_back(static_cast<uint8_t>(0x20 + i));
        Script s;
        add_bytes(s, prefix);
        for (uint32_t d : {9, 19, 29, 39})
            s.push_back(match(3, d));  // reps 40 30 20 10
        s.push_back(long_rep(3, 4));   // from 9:  10 40 30 20
        s.push_back(long_rep(2, 5));   // from 29: 30 10 40 20
        s.push_back(long_rep(1, 6));   // from 9:  10 30 40 20
        s.push_back(long_rep(0, 7));   // from 9
        s.push_back(short_rep());      // from 9
        s.push_back(literal('Z'));     // matched against distance 9
        s.push_back(long_rep(3, 2));   // from 19: 20 10 30 40
        s.push_back(long_rep(2, 3));   // from 29
        Out out;
        out.lit(prefix).copy(9, 3).copy(19, 3).copy(29, 3).copy(39, 3);
        out.copy(9, 4).copy(29, 5).copy(9, 6).copy(9, 7).copy(9, 1).lit("Z").copy(19, 2).copy(29,
                                                                                              3);
        add({"reps_after_four_matches", s, sized(out.b.size()), true, out.b, 0, true});
    }
    {
        Script s = literals("A");
        s.push_back(short_rep());
        for (unsigned rep = 0; rep < 4; ++rep)
            s.push_back(long_rep(rep, 2 + rep));
        add({"reps_start_at_one", s, sized(16), true, Bytes(16, 'A'), 0, true});
    }
    {
        // Matched literals: equal to the match byte, first differing at bit 1,
        // 4 (the middle) and 8, after a match, a long rep and a short rep.
        Script s = literals("ABCD");
        Out out;
        out.lit("ABCD");
        const Packet before[] = {match(2, 3), long_rep(0, 3), short_rep()};
        for (const Packet& p : before)
            for (uint8_t diff : {0x00, 0x80, 0x10, 0x01}) {
                s.push_back(p);
                out.copy(3, p.length);  // rep0 stays 4 throughout
                uint8_t byte = out.b[out.b.size() - 4] ^ diff;
                s.push_back(literal(byte));
                out.lit(Bytes{byte});
            }
        add({"matched_literals", s, sized(out.b.size()), true, out.b, 0, true});
    }

    // Length coder edges, for matches and long reps, at every pos_state.
    {
        Script s = literals("0123456789");
        Out out;
        out.lit("0123456789");
        for (uint32_t len : {2, 3, 4, 5, 9, 10, 17, 18, 273, 100, 8, 16}) {
            s.push_back(match(len, 6));
            out.copy(6, len);
            s.push_back(long_rep(0, len));
            out.copy(6, len);
            s.push_back(literal('.'));
            out.lit(".");
        }
        StreamOptions o = sized(out.b.size());
        add({"lengths_pb2", s, o, true, out.b, 0, true});
        o.pb = 4;
        add({"lengths_pb4", s, o, true, out.b, 0, true});
        o.pb = 0;
        add({"lengths_pb0", s, o, true, out.b, 0, true});
    }

    // Distance slots: every distance of slots 0 to 17, and far ones.
    {
        Bytes prefix = random_data(300, 3);
        Script s;
        add_bytes(s, prefix);
        Out out;
        out.lit(prefix);
        for (uint32_t d = 0; d < 300; ++d) {
            uint32_t len = 2 + d % 4;  // all four PosSlot trees
            s.push_back(match(len, d));
            out.copy(d, len);
        }
        add({"distances_0_to_299", s, sized(out.b.size()), true, out.b, 0, true});
    }
    {
        Bytes prefix = random_data(140000, 4);
        Script s;
        add_bytes(s, prefix);
        Out out;
        out.lit(prefix);
        for (uint32_t d : {128u, 160u, 191u, 192u, 255u, 256u, 511u, 512u, 1023u, 4095u, 4096u,
                           65535u, 65536u, 98303u, 98304u, 131071u, 131072u, 0u}) {
            if (d == 0)
                d = static_cast<uint32_t>(out.b.size()) - 1;  // back to byte 0
            s.push_back(match(3, d));
            out.copy(d, 3);
            s.push_back(literal('-'));
            out.lit("-");
        }
        add({"distances_far", s, sized(out.b.size()), true, out.b, 0, true});
    }

    // Streams cut inside a length and inside direct bits.
    {
        StreamOptions o = sized(no_size);
        Script s = literals("ABCDEFGH");
        for (uint32_t len = 273; len > 200; --len) {
            s.resize(8);
            s.push_back(match(len, 3));
            s.push_back(end_marker());
            if (auto cut = cut_before(encode_stream(s, o), 8, Field::length)) {
                o.cut = *cut;
                break;
            }
        }
        add({"cut_inside_length", s, o, false, Out().lit("ABCDEFGH").b, 0, false,
             static_cast<long>(o.cut)});
    }
    {
        StreamOptions o = sized(no_size);
        Script s = literals("ABCDEFGH");
        s.push_back(end_marker());
        o.cut = *cut_before(encode_stream(s, o), 8, Field::direct);
        add({"cut_inside_direct_bits", s, o, false, Out().lit("ABCDEFGH").b, 0, false,
             static_cast<long>(o.cut)});
    }

    // Literal coders and pos_state masks over the range of lc, lp and pb.
    const unsigned props[][3] = {{0, 0, 0}, {3, 0, 2}, {1, 2, 2}, {0, 4, 4},
                                 {4, 0, 1}, {8, 0, 0}, {8, 4, 4}, {5, 3, 3}};
    for (auto [lc, lp, pb] : props) {
        Script s = random_script(100 + lc * 25 + lp * 5 + pb, 600);
        s.push_back(end_marker());
        StreamOptions o = sized(no_size);
        o.lc = lc, o.lp = lp, o.pb = pb;
        add({"mixed_lc" + std::to_string(lc) + "_lp" + std::to_string(lp) + "_pb" +
                 std::to_string(pb),
             s, o, true, encode_stream(s, o).model, 0, lc + lp <= 4});
    }
    return r;
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class PacketRow : public ::testing::TestWithParam<Row> {};

std::string row_name(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

// The encoder's streams that are valid LZMA decode in liblzma to the bytes
// the row expects: this keeps the encoder honest on its own.
class LiblzmaRow : public PacketRow {};

TEST_P(LiblzmaRow, SameOutput)
{
    const Row& row = GetParam();
    EncodedStream s = encode_stream(row.script, row.opt);
    auto out = liblzma_decode_any_distance(s.payload, row.expected.size() + 1024);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, row.expected);
}

std::vector<Row> liblzma_rows()
{
    std::vector<Row> all = rows(), valid;
    std::copy_if(all.begin(), all.end(), std::back_inserter(valid),
                 [](const Row& row) { return row.liblzma; });
    return valid;
}

// out_pos, the bytes below it, and the pre-fill from it to the end.
void expect_output(const HostRun& d, const Bytes& expected)
{
    ASSERT_EQ(d.r.out_pos, expected.size());
    EXPECT_TRUE(d.wrote_prefix(expected));
}

// Data bytes that an ok decoding reads: up to the last bit of the packet that
// reaches the size or of the end marker.
size_t bytes_read_when_done(const Row& row, const EncodedStream& s)
{
    uint64_t size = static_cast<uint32_t>(row.opt.size);
    if (size == 0)
        return 5;
    for (size_t i = 0; i < row.script.size(); ++i)
        if (row.script[i].kind == Packet::Kind::end_marker || s.packets[i].out_end >= size)
            return s.packets[i].bytes_read;
    return s.data_len;
}

TEST_P(PacketRow, HostDecode)
{
    const Row& row = GetParam();
    EncodedStream s = encode_stream(row.script, row.opt);
    uint32_t kernel_size = static_cast<uint32_t>(row.opt.size);
    size_t room = row.room ? row.room : std::min<size_t>(kernel_size, 1u << 20) + guard;
    HostRun d = host_run(s.payload, room);

    ASSERT_TRUE(d.r.props_valid);
    EXPECT_EQ(d.r.kernel_size, kernel_size);
    EXPECT_EQ(d.r.ok, row.ok);
    expect_output(d, row.expected);
    EXPECT_LE(d.r.input_read, s.data_len);
    if (row.input_read >= 0) {
        EXPECT_EQ(d.r.input_read, static_cast<size_t>(row.input_read));
    } else if (row.ok) {
        EXPECT_EQ(d.r.input_read, bytes_read_when_done(row, s));
    }
    EXPECT_EQ(d.r.payload_cursor_offset, 13u);
    EXPECT_EQ(d.r.payload_remaining, s.payload.size() - 13);
}

// One stream cut at every length: the decoding fails at the first bit that
// needs a byte beyond the cut (or in the closing range test), with the output
// of every packet before that bit in place and nothing written after it.
TEST(PacketCuts, EveryCutLength)
{
    Script script = random_script(7, 120);
    script.push_back(match(5, 200));  // slot 15: direct bits
    script.push_back(literal('!'));
    StreamOptions o;
    EncodedStream full = encode_stream(script, o);
    o.size = full.model.size();
    for (size_t cut = 0; cut <= full.data_len; ++cut) {
        SCOPED_TRACE("cut " + std::to_string(cut));
        o.cut = cut;
        EncodedStream s = encode_stream(script, o);
        HostRun d = host_run(s.payload, full.model.size() + guard);
        size_t out_pos = full.model.size();
        bool ok = cut >= full.packets.back().bytes_needed;
        if (cut < 5) {
            out_pos = 0;
        } else {
            auto bit = std::find_if(full.bits.begin(), full.bits.end(),
                                    [&](const BitMark& b) { return b.bytes_read > cut; });
            if (bit != full.bits.end()) {
                out_pos = bit->packet ? full.packets[bit->packet - 1].out_end : 0;
                EXPECT_EQ(d.r.input_read, cut);
            }
        }
        EXPECT_EQ(d.r.ok, ok);
        expect_output(d, Bytes(full.model.begin(), full.model.begin() + out_pos));
        if (HasFailure())
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, PacketRow, ::testing::ValuesIn(rows()), row_name);

INSTANTIATE_TEST_SUITE_P(Scripts, LiblzmaRow, ::testing::ValuesIn(liblzma_rows()), row_name);

// Random valid scripts over lc + lp up to 4 and every pb, ended by size or by
// an end marker: liblzma and the host decoder give the encoder's model.
TEST(RandomScripts, MatchLiblzmaAndDecoder)
{
    std::mt19937 rng(5);
    for (uint32_t seed = 0; seed < 150; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Script s = random_script(1000 + seed, 50 + rng() % 400);
        StreamOptions o;
        o.lc = rng() % 5;
        o.lp = rng() % (5 - o.lc);
        o.pb = rng() % 5;
        Bytes model = encode_stream(s, o).model;
        if (seed % 2)
            s.push_back(end_marker());
        else
            o.size = model.size();
        EncodedStream e = encode_stream(s, o);
        auto out = liblzma_decode_any_distance(e.payload, model.size() + 16);
        ASSERT_TRUE(out.has_value());
        ASSERT_EQ(*out, model);
        HostRun d = host_run(e.payload, model.size() + guard);
        EXPECT_TRUE(d.r.ok);
        expect_output(d, model);
        EXPECT_EQ(d.r.input_read, e.data_len - (e.last_bit_normalised ? 1 : 0));
        if (HasFailure())
            break;
    }
}

}  // namespace
}  // namespace corvane::test

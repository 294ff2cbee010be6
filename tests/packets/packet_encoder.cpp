#include "tests/packets/packet_encoder.h"

#include <algorithm>
#include <cassert>
#include <random>

#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

// Probability cells: first cell of each group.
namespace first_cell {
constexpr uint32_t is_match = 0, is_rep = 192, is_rep_g0 = 204, is_rep_g1 = 216, is_rep_g2 = 228,
                   is_rep0_long = 240, pos_slot = 432, spec_pos = 688, align = 802, len_coder = 818,
                   rep_len_coder = 1332, literal = 1846;
}  // namespace first_cell
constexpr uint32_t top_value = 1u << 24;  // range below it takes one more byte
constexpr unsigned model_bits = 11;       // probability scale 2^11
constexpr unsigned move_bits = 5;         // adaptation shift

// The inverse of the range decoder. low holds 33 bits: the interval's start
// within the bytes not yet written, with a possible carry in bit 32. Bytes
// whose value a later carry could still change wait as cache (the first)
// and pending_ff (0xFF bytes behind it).
class RangeEncoder {
public:
    Bytes out;
    uint32_t shifts = 0;  // normalisations so far, flush excluded
    uint32_t range = 0xFFFFFFFF;

    void bit(uint32_t& cell, unsigned b)
    {
        uint32_t bound = (range >> model_bits) * cell;
        if (b == 0) {
            range = bound;
            cell += ((1u << model_bits) - cell) >> move_bits;
        } else {
            low += bound;
            range -= bound;
            cell -= cell >> move_bits;
        }
        normalise();
    }

    void direct_bit(unsigned b)
    {
        range >>= 1;
        if (b)
            low += range;
        normalise();
    }

    // Writes out low in full: four bytes for it and the cache before them.
    void flush()
    {
        for (int i = 0; i < 5; ++i)
            shift_low();
    }

private:
    uint64_t low = 0;
    uint8_t cache = 0;  // the first data byte is this initial 0
    uint32_t pending_ff = 0;

    void normalise()
    {
        while (range < top_value) {
            range <<= 8;
            shift_low();
            ++shifts;
        }
    }

    void shift_low()
    {
        uint32_t top = static_cast<uint32_t>(low >> 24);  // bits 24..32
        if (top != 0xFF) {
            // The byte leaving low is below 0xFF (no carry can reach the
            // waiting bytes any more) or carried into them: release them.
            uint8_t carry = static_cast<uint8_t>(top >> 8);
            out.push_back(static_cast<uint8_t>(cache + carry));
            for (; pending_ff; --pending_ff)
                out.push_back(static_cast<uint8_t>(0xFF + carry));
            cache = static_cast<uint8_t>(top);
        } else {
            ++pending_ff;
        }
        low = (low & 0x00FFFFFF) << 8;
    }
};

class PacketWriter {
public:
    PacketWriter(const StreamOptions& o)
        : lc_(o.lc), lp_mask_((1u << o.lp) - 1), pb_mask_((1u << o.pb) - 1),
          cells_(first_cell::literal + (lzma::literal_coder_cells << (o.lc + o.lp)), 0x400)
    {
    }

    void packet(const Packet& p)
    {
        uint32_t pos_state = pos() & pb_mask_;
        field_ = Field::decision;
        switch (p.kind) {
        case Packet::Kind::literal:
            bit(first_cell::is_match + (state_ << 4) + pos_state, 0);
            write_literal(p.byte);
            state_ = state_ < 4 ? 0 : state_ < 10 ? state_ - 3 : state_ - 6;
            break;
        case Packet::Kind::match:
        case Packet::Kind::end_marker: {
            uint32_t distance = p.kind == Packet::Kind::match ? p.distance : 0xFFFFFFFF;
            bit(first_cell::is_match + (state_ << 4) + pos_state, 1);
            bit(first_cell::is_rep + state_, 0);
            rep_[3] = rep_[2];
            rep_[2] = rep_[1];
            rep_[1] = rep_[0];
            length(first_cell::len_coder, p.length - 2, pos_state);
            write_distance(distance, p.length - 2);
            rep_[0] = distance + 1;
            state_ = state_ < 7 ? 7 : 10;
            if (p.kind == Packet::Kind::match)
                copy(p.length);
            break;
        }
        case Packet::Kind::long_rep: {
            bit(first_cell::is_match + (state_ << 4) + pos_state, 1);
            bit(first_cell::is_rep + state_, 1);
            if (p.rep == 0) {
                bit(first_cell::is_rep_g0 + state_, 0);
                bit(first_cell::is_rep0_long + (state_ << 4) + pos_state, 1);
            } else {
                bit(first_cell::is_rep_g0 + state_, 1);
                bit(first_cell::is_rep_g1 + state_, p.rep != 1);
                if (p.rep != 1)
                    bit(first_cell::is_rep_g2 + state_, p.rep == 3);
            }
            uint32_t chosen = rep_[p.rep];
            for (unsigned i = p.rep; i > 0; --i)
                rep_[i] = rep_[i - 1];
            rep_[0] = chosen;
            state_ = state_ < 7 ? 8 : 11;
            length(first_cell::rep_len_coder, p.length - 2, pos_state);
            copy(p.length);
            break;
        }
        case Packet::Kind::short_rep:
            bit(first_cell::is_match + (state_ << 4) + pos_state, 1);
            bit(first_cell::is_rep + state_, 1);
            bit(first_cell::is_rep_g0 + state_, 0);
            bit(first_cell::is_rep0_long + (state_ << 4) + pos_state, 0);
            state_ = state_ < 7 ? 9 : 11;
            copy(1);
            break;
        }
        ends_.push_back({pos(), bits_.empty() ? 5 : bits_.back().bytes_read, 5 + rc_.shifts});
        ++packet_;
    }

    EncodedStream finish()
    {
        bool normalised_last = !bits_.empty() && 5 + rc_.shifts > bits_.back().bytes_read;
        rc_.flush();
        assert(rc_.out.size() == 5 + rc_.shifts);
        EncodedStream s;
        s.payload = std::move(rc_.out);  // header goes in front later
        s.data_len = s.payload.size();
        s.model = std::move(out_);
        s.bits = std::move(bits_);
        s.packets = std::move(ends_);
        s.last_bit_normalised = normalised_last;
        return s;
    }

private:
    unsigned lc_;
    uint32_t lp_mask_, pb_mask_;
    std::vector<uint32_t> cells_;
    RangeEncoder rc_;
    Bytes out_;
    uint32_t state_ = 0;
    uint32_t rep_[4] = {1, 1, 1, 1};
    uint32_t packet_ = 0;
    Field field_ = Field::decision;
    std::vector<BitMark> bits_;
    std::vector<PacketEnd> ends_;

    uint32_t pos() const { return static_cast<uint32_t>(out_.size()); }

    void mark() { bits_.push_back({packet_, field_, 5 + rc_.shifts}); }
    void bit(uint32_t cell, unsigned b)
    {
        mark();
        rc_.bit(cells_[cell], b);
    }
    void tree(uint32_t base, unsigned nbits, uint32_t value)
    {
        uint32_t m = 1;
        for (unsigned i = nbits; i-- > 0;) {
            unsigned b = (value >> i) & 1;
            bit(base + m, b);
            m = (m << 1) | b;
        }
    }
    void reverse_tree(uint32_t base, unsigned nbits, uint32_t value)
    {
        uint32_t m = 1;
        for (unsigned i = 0; i < nbits; ++i) {
            unsigned b = (value >> i) & 1;
            bit(base + m, b);
            m = (m << 1) | b;
        }
    }

    void write_literal(uint8_t byte)
    {
        uint8_t prev = out_.empty() ? 0 : out_.back();
        uint32_t coder = ((pos() & lp_mask_) << lc_) + (lc_ ? prev >> (8 - lc_) : 0);
        uint32_t base = first_cell::literal + lzma::literal_coder_cells * coder;
        field_ = Field::literal;
        bool matched = state_ >= 7;
        uint32_t match_byte = matched && rep_[0] <= pos() ? out_[pos() - rep_[0]] : 0;
        uint32_t symbol = 1;
        for (unsigned i = 8; i-- > 0;) {
            unsigned b = (byte >> i) & 1;
            if (matched) {
                unsigned mb = (match_byte >> i) & 1;
                bit(base + 0x100 + (mb << 8) + symbol, b);
                matched = b == mb;
            } else {
                bit(base + symbol, b);
            }
            symbol = (symbol << 1) | b;
        }
        out_.push_back(byte);
    }

    void length(uint32_t coder, uint32_t value, uint32_t pos_state)
    {
        field_ = Field::length;
        if (value < 8) {
            bit(coder, 0);
            tree(coder + 2 + 8 * pos_state, 3, value);
        } else if (value < 16) {
            bit(coder, 1);
            bit(coder + 1, 0);
            tree(coder + 130 + 8 * pos_state, 3, value - 8);
        } else {
            bit(coder, 1);
            bit(coder + 1, 1);
            tree(coder + 258, 8, value - 16);
        }
    }

    void write_distance(uint32_t distance, uint32_t len_value)
    {
        uint32_t len_state = std::min<uint32_t>(len_value, 3);
        uint32_t slot = distance;
        if (distance >= 4) {
            unsigned top = 31 - static_cast<unsigned>(__builtin_clz(distance));
            slot = 2 * top + ((distance >> (top - 1)) & 1);
        }
        field_ = Field::pos_slot;
        tree(first_cell::pos_slot + 64 * len_state, 6, slot);
        if (slot < 4)
            return;
        unsigned k = (slot >> 1) - 1;
        uint32_t first = (2 | (slot & 1)) << k;
        uint32_t low = distance - first;
        if (slot < 14) {
            field_ = Field::spec_pos;
            reverse_tree(first_cell::spec_pos + first - slot - 1, k, low);
            return;
        }
        field_ = Field::direct;
        for (unsigned i = k - 4; i-- > 0;) {
            mark();
            rc_.direct_bit((low >> (i + 4)) & 1);
        }
        field_ = Field::align;
        reverse_tree(first_cell::align, 4, low & 15);
    }

    // The model copies only what a decoder accepts; a refused copy adds nothing.
    void copy(uint32_t len)
    {
        if (rep_[0] > pos())
            return;
        for (uint32_t i = 0; i < len; ++i)
            out_.push_back(out_[pos() - rep_[0]]);
    }
};

}  // namespace

Packet literal(uint8_t byte) { return {Packet::Kind::literal, byte, 0, 0, 0}; }
Packet match(uint32_t length, uint32_t distance)
{
    return {Packet::Kind::match, 0, length, distance, 0};
}
Packet long_rep(unsigned rep, uint32_t length)
{
    return {Packet::Kind::long_rep, 0, length, 0, rep};
}
Packet short_rep() { return {Packet::Kind::short_rep, 0, 1, 0, 0}; }
Packet end_marker(uint32_t length) { return {Packet::Kind::end_marker, 0, length, 0xFFFFFFFF, 0}; }
void add_literals(Script& script, std::string_view bytes)
{
    for (char c : bytes)
        script.push_back(literal(static_cast<uint8_t>(c)));
}
Script literals(std::string_view bytes)
{
    Script s;
    add_literals(s, bytes);
    return s;
}

Script random_script(uint32_t seed, size_t packets)
{
    std::mt19937 rng(seed);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    Script s{literal(static_cast<uint8_t>(rng()))};
    uint32_t out = 1;
    while (s.size() < packets) {
        uint32_t len = below(4) ? 2 + below(9) : 2 + below(272);
        switch (below(8)) {
        case 0:
        case 1:
        case 2:
            s.push_back(literal(static_cast<uint8_t>("abcdABCD\x00\xff"[below(10)])));
            out += 1;
            break;
        case 3:
            s.push_back(literal(static_cast<uint8_t>(rng())));
            out += 1;
            break;
        case 4:
        case 5: {
            uint32_t bits = below(33 - static_cast<uint32_t>(__builtin_clz(out)));
            uint32_t d = bits ? (rng() & ((1u << bits) - 1)) : 0;
            s.push_back(match(len, std::min(d, out - 1)));
            out += len;
            break;
        }
        case 6:
            s.push_back(long_rep(below(4), len));
            out += len;
            break;
        default: s.push_back(short_rep()); out += 1;
        }
    }
    return s;
}

EncodedStream encode_stream(const Script& script, const StreamOptions& o)
{
    PacketWriter w(o);
    for (const Packet& p : script)
        w.packet(p);
    EncodedStream s = w.finish();

    Bytes data = std::move(s.payload);
    data[0] = o.first_byte;
    if (o.short_flush)
        data.pop_back();
    if (data.size() > o.cut)
        data.resize(o.cut);
    s.data_len = data.size();

    s.payload = lzma_header(lzma::props_byte(o.lc, o.lp, o.pb), o.dict_size, o.size);
    s.payload.insert(s.payload.end(), data.begin(), data.end());
    s.payload.insert(s.payload.end(), o.junk.begin(), o.junk.end());
    return s;
}

}  // namespace corvane::test

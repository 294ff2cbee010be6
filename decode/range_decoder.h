// The range decoder, the adaptive probability cells and the layout of
// probability_workspace. Every operation here is expanded in place at its
// use, so that the decoding loop keeps the range_decoder in registers and
// pays no call per bit.
#pragma once
#include <stdint.h>

#include "binding.h"
#include "corvane/lzma_format.h"
#include "payload_decode.h"

namespace corvane::decode {

// --- constants of the range coder --------------------------------------------

inline constexpr uint32_t normalisation_bits = 24;
inline constexpr uint32_t normalisation_threshold =
    1u << normalisation_bits;  // range below it takes a byte
inline constexpr uint32_t probability_bits = 11;
inline constexpr uint32_t probability_scale = 1u << probability_bits;  // 0x800
inline constexpr uint32_t adaptation_shift = 5;
inline constexpr uint32_t initial_cell_value = probability_scale / 2;  // 0x400
inline constexpr uint32_t initial_range = 0xFFFFFFFF;
inline constexpr uint32_t start_bytes = 5;

// --- layout of probability_workspace -----------------------------------------

// First cell of each group. IsMatch and IsRep0Long are sized for 16
// pos_state values whatever pb is.
namespace cell {
inline constexpr uint32_t pos_states_max = 16;
inline constexpr uint32_t lzma_states = 12;
inline constexpr uint32_t is_match = 0;
inline constexpr uint32_t is_rep = is_match + lzma_states * pos_states_max;        // 192
inline constexpr uint32_t is_rep_g0 = is_rep + lzma_states;                        // 204
inline constexpr uint32_t is_rep_g1 = is_rep_g0 + lzma_states;                     // 216
inline constexpr uint32_t is_rep_g2 = is_rep_g1 + lzma_states;                     // 228
inline constexpr uint32_t is_rep0_long = is_rep_g2 + lzma_states;                  // 240
inline constexpr uint32_t pos_slot = is_rep0_long + lzma_states * pos_states_max;  // 432
inline constexpr uint32_t pos_slot_trees = 4;
inline constexpr uint32_t pos_slot_bits = 6;
inline constexpr uint32_t spec_pos = pos_slot + (pos_slot_trees << pos_slot_bits);  // 688
inline constexpr uint32_t spec_pos_cells = 114;
inline constexpr uint32_t align = spec_pos + spec_pos_cells;  // 802
inline constexpr uint32_t align_bits = 4;
inline constexpr uint32_t len_coder = align + (1u << align_bits);  // 818
inline constexpr uint32_t rep_len_coder = len_coder + 514;         // 1332
inline constexpr uint32_t literal = rep_len_coder + 514;           // 1846

// Inside a length coder (LenCoder, RepLenCoder).
inline constexpr uint32_t len_choice = 0;
inline constexpr uint32_t len_choice2 = 1;
inline constexpr uint32_t len_low_bits = 3;
inline constexpr uint32_t len_low = 2;  // 16 trees of 8
inline constexpr uint32_t len_mid_bits = 3;
inline constexpr uint32_t len_mid = len_low + (pos_states_max << len_low_bits);  // 130
inline constexpr uint32_t len_high_bits = 8;
inline constexpr uint32_t len_high = len_mid + (pos_states_max << len_mid_bits);  // 258
inline constexpr uint32_t len_coder_cells = len_high + (1u << len_high_bits);     // 514
static_assert(rep_len_coder == len_coder + len_coder_cells);

// The literal coders follow every other group.
static_assert(literal == lzma::fixed_cells);
}  // namespace cell

// Whether a workspace for lc and lp that starts at base ends at or below
// ram_end. Unsigned 32-bit throughout, without a wrap: base <= ram_end is
// tested first, and the largest workspace (lc + lp = 12) is 12,590,296
// bytes.
constexpr bool workspace_fits(uint32_t base, uint32_t lc, uint32_t lp, uint32_t ram_end)
{
    return base <= ram_end && lzma::workspace_bytes(lc, lp) <= ram_end - base;
}

// --- range_decoder -----------------------------------------------------------

// Invariants: after normalisation, at every bit decision, range >= 2^24;
// input_cursor only grows, one byte at a time, and never passes input_end.
// A damaged stream may bring code to or above range; every subtraction is
// then still one whose result cannot be negative.
struct range_decoder {
    uint32_t range;
    uint32_t code;
    const uint8_t* input_cursor;
    const uint8_t* input_end;
    // Counts delivered bits in the host build; empty on the target.
    [[no_unique_address]] binding::bit_counter bits;
};

// Fills every cell with one half.
inline void workspace_init(uint32_t* workspace, uint32_t lc, uint32_t lp)
{
    const uint32_t count = lzma::workspace_cells(lc, lp);
    for (uint32_t i = 0; i < count; ++i)
        workspace[i] = initial_cell_value;
}

// Takes the length bytes of LZMA data from input on. The first of the five
// start bytes is shifted out of code again: it is read, not tested.
[[gnu::always_inline]] inline decode_result rc_init(range_decoder& rc, const uint8_t* input,
                                                    uint32_t length)
{
    rc.input_cursor = input;
    rc.input_end = input + length;
    rc.code = 0;
    for (uint32_t i = 0; i < start_bytes; ++i) {
        if (rc.input_cursor == rc.input_end)
            return decode_data_error;
        rc.code = (rc.code << 8) | *rc.input_cursor++;
    }
    rc.range = initial_range;
    return decode_ok;
}

// One byte in when range has fallen below 2^24; one is always enough, since
// a bit leaves range at least 0x3E000.
[[gnu::always_inline]] inline decode_result rc_normalize(range_decoder& rc)
{
    // range < normalisation_threshold, tested as a shift to zero, which
    // keeps no register for the threshold.
    if ((rc.range >> normalisation_bits) == 0) [[unlikely]] {
        if (rc.input_cursor == rc.input_end)
            return decode_data_error;
        rc.range <<= 8;
        rc.code = (rc.code << 8) | *rc.input_cursor++;
    }
    return decode_ok;
}

// One bit with the chance of a 0 held by *cell; the cell adapts by 1/32 of
// its distance to 0 or to probability_scale, so it stays within 31..2017 and
// the bound fits in 32 bits. on_zero() or on_one() runs in the branch of the
// bit that was decoded, so that what the caller does with the bit needs no
// test of its own.
template <class on_zero_fn, class on_one_fn>
[[gnu::always_inline]] inline decode_result rc_decode_bit(range_decoder& rc, uint32_t* cell,
                                                          on_zero_fn on_zero, on_one_fn on_one)
{
    if (rc_normalize(rc) != decode_ok)
        return decode_data_error;
    const uint32_t p = *cell;
    const uint32_t bound = (rc.range >> probability_bits) * p;
    if (rc.code < bound) {
        rc.range = bound;
        // p + (probability_scale - p) / 32 (rounded down), taken as p less
        // (p - probability_scale + 31) / 32 rounded towards minus infinity,
        // the same for every p up to probability_scale: no register holds
        // probability_scale.
        *cell = p - uint32_t(int32_t(p - (probability_scale - (1u << adaptation_shift) + 1)) >>
                             adaptation_shift);
        on_zero();
    } else {
        rc.range -= bound;
        rc.code -= bound;
        *cell = p - (p >> adaptation_shift);
        on_one();
    }
    rc.bits.adaptive();
    return decode_ok;
}

// The same, delivering the bit itself, 0 or 1.
[[gnu::always_inline]] inline decode_result rc_decode_bit(range_decoder& rc, uint32_t* cell,
                                                          uint32_t& bit)
{
    return rc_decode_bit(
        rc, cell, [&] { bit = 0; }, [&] { bit = 1; });
}

// Shifts count bits (1..26) of probability one half into value, the first
// decoded the most significant. The loop builds the complement of value,
// into which a 0 bit shifts as 1: that is the comparison's own result.
[[gnu::always_inline]] inline decode_result rc_decode_direct_bits(range_decoder& rc, uint32_t count,
                                                                  uint32_t& value)
{
    uint32_t inverse = ~value;
    do {
        // Shifted ahead of the normalisation, which does not touch it: the
        // shift fills the delay slot of the normalisation's branch.
        inverse <<= 1;
        if (rc_normalize(rc) != decode_ok)
            return decode_data_error;
        rc.range >>= 1;
        const uint32_t zero = uint32_t(rc.code < rc.range);
        // range is taken from code when the bit is 1: a conditional move of
        // the difference, which is kept only when it is not negative.
        const uint32_t reduced = rc.code - rc.range;
        rc.code = zero ? rc.code : reduced;
        inverse += zero;
        rc.bits.direct();
    } while (--count != 0);
    value = ~inverse;
    return decode_ok;
}

// The tree walks keep their index m scaled by the size of a cell, so that
// each cell address is one addition: cell_at(base, 4 * m) is cell base + m.
inline constexpr uint32_t cell_size = lzma::cell_bytes;
static_assert(cell_size == sizeof(uint32_t));
[[gnu::always_inline]] inline uint32_t* cell_at(uint32_t* base, uint32_t offset)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(base) + offset);
}

// One bit of a tree walk: the bit decoded with the cell of index m (scaled)
// takes m to its child, 2m + bit.
[[gnu::always_inline]] inline decode_result rc_decode_tree_bit(range_decoder& rc, uint32_t* base,
                                                               uint32_t& m)
{
    return rc_decode_bit(
        rc, cell_at(base, m), [&] { m <<= 1; }, [&] { m = (m << 1) + cell_size; });
}

// A value of bits bits, most significant first, through the tree of cells
// base + 1 .. base + 2^bits - 1.
[[gnu::always_inline]] inline decode_result bittree_decode(range_decoder& rc, uint32_t* base,
                                                           uint32_t bits, uint32_t& value)
{
    const uint32_t top = cell_size << bits;
    uint32_t m = cell_size;
    do {
        if (rc_decode_tree_bit(rc, base, m) != decode_ok)
            return decode_data_error;
    } while (m < top);
    value = (m - top) / cell_size;
    return decode_ok;
}

// The same walk two bits a round, for a tree of an even number of bits:
// half the loop tests, and the range alternates between two registers.
[[gnu::always_inline]] inline decode_result bittree_decode_pairs(range_decoder& rc, uint32_t* base,
                                                                 uint32_t bits, uint32_t& value)
{
    const uint32_t top = cell_size << bits;
    uint32_t m = cell_size;
    do {
        if (rc_decode_tree_bit(rc, base, m) != decode_ok ||
            rc_decode_tree_bit(rc, base, m) != decode_ok)
            return decode_data_error;
    } while (m < top);
    value = (m - top) / cell_size;
    return decode_ok;
}

// The same tree walk, least significant bit first: bit i of the result is
// set into value (which holds the value's upper part) at position i.
[[gnu::always_inline]] inline decode_result
bittree_reverse_decode(range_decoder& rc, uint32_t* base, uint32_t bits, uint32_t& value)
{
    uint32_t m = cell_size;
    for (uint32_t bit_i = 1; bit_i != (1u << bits); bit_i <<= 1) {
        if (rc_decode_bit(
                rc, cell_at(base, m), [&] { m <<= 1; },
                [&] {
                    m = (m << 1) + cell_size;
                    value |= bit_i;
                }) != decode_ok)
            return decode_data_error;
    }
    return decode_ok;
}

// The closing test: with range below 2^24, one more input byte must exist.
[[gnu::always_inline]] inline decode_result rc_finish(const range_decoder& rc)
{
    if (rc.range < normalisation_threshold && rc.input_cursor == rc.input_end)
        return decode_data_error;
    return decode_ok;
}

}  // namespace corvane::decode

// The lengths of simple matches and long reps, and the distances of simple
// matches. Expanded in place in the decoding loop, where each has one use.
#pragma once
#include <stdint.h>

#include "range_decoder.h"

namespace corvane::decode {

// The length less 2 (0..271) from the length coder at coder (LenCoder or
// RepLenCoder): Choice 0 selects the Low tree of pos_state (0..7), Choice2 0
// the Mid tree (8..15), otherwise the High tree (16..271). The three trees
// share one walk: the tree's top and first value are chosen beforehand.
// pos_offset is pos_state scaled by the cell size.
[[gnu::always_inline]] inline decode_result decode_length(range_decoder& rc, uint32_t* coder,
                                                          uint32_t pos_offset, uint32_t& length)
{
    uint32_t bit;
    if (rc_decode_bit(rc, coder + cell::len_choice, bit) != decode_ok)
        return decode_data_error;
    uint32_t* tree = cell_at(coder + cell::len_low, pos_offset << cell::len_low_bits);
    uint32_t bits = cell::len_low_bits;
    uint32_t first = 0;
    if (bit != 0) {
        if (rc_decode_bit(rc, coder + cell::len_choice2, bit) != decode_ok)
            return decode_data_error;
        if (bit == 0) {
            tree = cell_at(coder + cell::len_mid, pos_offset << cell::len_mid_bits);
            first = 1u << cell::len_low_bits;
        } else {
            tree = coder + cell::len_high;
            bits = cell::len_high_bits;
            first = 2u << cell::len_low_bits;
        }
    }
    uint32_t value;
    if (bittree_decode(rc, tree, bits, value) != decode_ok)
        return decode_data_error;
    length = first + value;
    return decode_ok;
}

// The distance (any 32-bit value; 0xFFFFFFFF is the end marker's) of a
// simple match whose length less 2 is length: a position slot from the
// PosSlot tree of min(length, 3); slots 0..3 are the distance; above, the
// slot gives the top two bits 1 and slot & 1 over k = slot / 2 - 1 low bits,
// which come from a SpecPos reverse tree (slots 4..13), or as k - 4 direct
// bits and the Align reverse tree (slots 14..63).
[[gnu::always_inline]] inline decode_result decode_distance(range_decoder& rc, uint32_t* workspace,
                                                            uint32_t length, uint32_t& distance)
{
    constexpr uint32_t end_of_spec_pos = 14;  // first slot with direct bits
    const uint32_t len_to_pos_state =
        length < cell::pos_slot_trees ? length : cell::pos_slot_trees - 1;
    uint32_t pos_slot;
    static_assert(cell::pos_slot_bits % 2 == 0);
    uint32_t* const slot_tree =
        workspace + cell::pos_slot + (len_to_pos_state << cell::pos_slot_bits);
    if (bittree_decode_pairs(rc, slot_tree, cell::pos_slot_bits, pos_slot) != decode_ok)
        return decode_data_error;
    if (pos_slot < 4) {
        distance = pos_slot;
        return decode_ok;
    }
    const uint32_t k = (pos_slot >> 1) - 1;
    uint32_t value = 2 | (pos_slot & 1);
    uint32_t* tree;
    uint32_t bits;
    if (pos_slot < end_of_spec_pos) {
        value <<= k;
        tree = workspace + cell::spec_pos + value - pos_slot - 1;
        bits = k;
    } else {
        if (rc_decode_direct_bits(rc, k - cell::align_bits, value) != decode_ok)
            return decode_data_error;
        value <<= cell::align_bits;
        tree = workspace + cell::align;
        bits = cell::align_bits;
    }
    if (bittree_reverse_decode(rc, tree, bits, value) != decode_ok)
        return decode_data_error;
    distance = value;
    return decode_ok;
}

}  // namespace corvane::decode

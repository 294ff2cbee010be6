// The decoding loop: literals, simple matches, long and short reps, the
// rep shuffles, the state transitions and the end marker. The output is
// its own dictionary: matches copy from bytes already written there.
#include "payload_decode.h"

#include "binding.h"
#include "length_distance.h"
#include "range_decoder.h"

using namespace corvane;
using namespace corvane::decode;

namespace {

// lzma_state: below 7 exactly when the latest packet was a literal (or
// none has come yet). The loop holds it scaled by the bytes of one IsMatch
// row (16 cells): the IsMatch and IsRep0Long cells are then one addition
// from their group, and the IsRep to IsRepG2 cells one shift.
inline constexpr uint32_t state_unit = cell::pos_states_max * cell_size;
inline constexpr uint32_t state_to_cell_shift = 4;  // state_unit / cell_size = 16
static_assert(state_unit >> state_to_cell_shift == cell_size);
constexpr uint32_t scaled(uint32_t lzma_state) { return lzma_state * state_unit; }
inline constexpr uint32_t literal_states = scaled(7);
inline constexpr uint32_t literal_bits = 8;
// The literal coder's symbol, 1 to 0xFF while bits are still to come,
// scaled by the cell size (see cell_at); it ends at 0x100..0x1FF.
inline constexpr uint32_t literal_top = (1u << literal_bits) * cell_size;

// One literal from the coder whose first cell is coder, and the state that
// follows it. Before a literal the latest packet was a literal (state < 7):
// the byte is the plain 8-bit tree, and 0..3 become 0, 4..6 drop by 3.
// Otherwise (a match or rep) the bits are decoded against match_byte, the
// byte rep0 back, with cells 0x101..0x2FF until the first bit that
// differs from it, and the rest of the byte from the plain tree; 7..9 then
// drop by 3, and 10 and 11 by 6.
[[gnu::always_inline]] inline decode_result decode_literal(range_decoder& rc, uint32_t* coder,
                                                           uint32_t& lzma_state,
                                                           uint32_t match_byte, uint32_t& byte)
{
    uint32_t symbol = cell_size;
    if (lzma_state < literal_states) {
        lzma_state = lzma_state < scaled(4) ? 0 : lzma_state - scaled(3);
        // All eight bits from the root, two a round: half the loop tests.
        do {
            if (rc_decode_tree_bit(rc, coder, symbol) != decode_ok ||
                rc_decode_tree_bit(rc, coder, symbol) != decode_ok)
                return decode_data_error;
        } while (symbol < literal_top);
    } else {
        lzma_state = lzma_state < scaled(10) ? lzma_state - scaled(3) : lzma_state - scaled(6);
        // Bit 7 of the match byte, moved to the place that selects cells
        // 0x200..0x2FF over 0x100..0x1FF.
        match_byte *= 2 * cell_size;
        bool same;
        do {
            const uint32_t match_bit = match_byte & literal_top;
            match_byte <<= 1;
            if (rc_decode_bit(
                    rc, cell_at(coder, literal_top + match_bit + symbol),
                    [&] {
                        symbol <<= 1;
                        same = match_bit == 0;
                    },
                    [&] {
                        symbol = (symbol << 1) + cell_size;
                        same = match_bit != 0;
                    }) != decode_ok)
                return decode_data_error;
        } while (same && symbol < literal_top);
        while (symbol < literal_top)
            if (rc_decode_tree_bit(rc, coder, symbol) != decode_ok)
                return decode_data_error;
    }
    byte = uint8_t(symbol / cell_size);
    return decode_ok;
}

// Copies match_len bytes from rep0 back, one byte at a time in ascending
// order, stopping early at out_end, so that an overlapping copy repeats its
// last rep0 bytes. Returns the last byte copied. The caller has checked that
// rep0 reaches no further back than the first output byte, and out lies
// below out_end, so at least one byte is copied.
[[gnu::always_inline]] inline uint32_t copy_match(uint8_t*& out, uint8_t* out_end, uint32_t rep0,
                                                  uint32_t match_len)
{
    const uint8_t* from = out - rep0;
    uint8_t* to = out;
    const uint32_t count =
        uint32_t(out_end - out) < match_len ? uint32_t(out_end - out) : match_len;
    // Four bytes a round after one and two; each read follows the write
    // before it, so a copy from one byte back still repeats that byte.
    if (count & 1)
        *to++ = *from++;
    if (count & 2) {
        to[0] = from[0];
        to[1] = from[1];
        to += 2;
        from += 2;
    }
    uint8_t* const end = out + count;
    while (to != end) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = from[3];
        to += 4;
        from += 4;
    }
    out = to;
    return to[-1];
}

}  // namespace

// Every failing test ends the decode at once: the first decode_data_error
// jumps to the one exit, and nothing more is read or written.
#define DECODE_TRY(step)                                                                           \
    do {                                                                                           \
        if ((step) != decode_ok)                                                                   \
            goto finished;                                                                         \
    } while (0)

extern "C" decode_result payload_decode()
{
    const uint32_t lc = loader_state.lc;
    const uint32_t lp = loader_state.lp;
    const uint32_t pb = loader_state.pb;
    const uint32_t kernel_size = loader_state.kernel_size;
    uint32_t* const workspace = binding::workspace();
    uint8_t* const output = binding::output();
    const uint32_t room = binding::output_room();

    loader_state.workspace_pointer = workspace;
    workspace_init(workspace, lc, lp);

    // The output ends at kernel_size, or at the room below link_address when
    // kernel_size is larger: only an end marker can then end the decode well.
    uint8_t* const out_end = output + (kernel_size < room ? kernel_size : room);
    const uint32_t pos_state_mask = (1u << pb) - 1;
    // The literal coder's number k = ((out_pos & literal_pos_mask) << lc) +
    // (prev_byte >> (8 - lc)), taken as k << 8 = (((out_pos << 8) + prev_byte)
    // & literal_mask) << lc, where literal_mask keeps bits 8 - lc .. 7 + lp.
    // One multiplication by literal_step does the shift by lc and scales k
    // to the coder's first cell, in bytes.
    const uint32_t literal_mask = (0x100u << lp) - (0x100u >> lc);
    const uint32_t literal_step = (lzma::literal_coder_cells >> 8) * cell_size << lc;
    uint32_t* const literal_cells = workspace + cell::literal;

    decode_result result = decode_data_error;
    range_decoder rc;
    uint8_t* out = output;
    uint32_t prev_byte = 0;
    uint32_t lzma_state = 0;
    uint32_t rep0 = 1, rep1 = 1, rep2 = 1, rep3 = 1;

    // The LZMA data behind the header, as the header reader left its words.
    // Read here rather than with lc, lp and pb: held across the workspace's
    // filling, they would cost the decoding loop 0.04 instructions per bit.
    DECODE_TRY(rc_init(rc, loader_state.payload_cursor, loader_state.payload_remaining));

    while (out != out_end) {
        const uint32_t out_pos = uint32_t(out - output);
        // pos_state, scaled by the cell size.
        const uint32_t pos_offset = (out_pos & pos_state_mask) * cell_size;
        uint32_t bit;
        DECODE_TRY(
            rc_decode_bit(rc, cell_at(workspace + cell::is_match, lzma_state + pos_offset), bit));
        if (bit == 0) {
            uint32_t* const coder = cell_at(
                literal_cells, (((out_pos << 8) + prev_byte) & literal_mask) * literal_step);
            // Once a match or rep has come, rep0 <= out_pos.
            const uint32_t match_byte = lzma_state >= literal_states ? *(out - rep0) : 0;
            DECODE_TRY(decode_literal(rc, coder, lzma_state, match_byte, prev_byte));
            *out++ = uint8_t(prev_byte);
            continue;
        }

        uint32_t* len_coder;
        const uint32_t state_cell =
            lzma_state >> state_to_cell_shift;  // lzma_state by the cell size
        DECODE_TRY(rc_decode_bit(rc, cell_at(workspace + cell::is_rep, state_cell), bit));
        if (bit == 0) {
            // Simple match: its distance is decoded below, where lzma_state < 4.
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            lzma_state = lzma_state < literal_states ? 0 : scaled(3);
            len_coder = workspace + cell::len_coder;
        } else {
            DECODE_TRY(rc_decode_bit(rc, cell_at(workspace + cell::is_rep_g0, state_cell), bit));
            if (bit == 0) {
                DECODE_TRY(rc_decode_bit(
                    rc, cell_at(workspace + cell::is_rep0_long, lzma_state + pos_offset), bit));
                if (bit == 0) {
                    // Short rep: one byte from rep0 back.
                    if (out_pos == 0)
                        goto finished;
                    lzma_state = lzma_state < literal_states ? scaled(9) : scaled(11);
                    prev_byte = *(out - rep0);
                    *out++ = uint8_t(prev_byte);
                    continue;
                }
            } else {
                // Long rep with rep1, rep2 or rep3, which moves to rep0.
                uint32_t distance;
                DECODE_TRY(
                    rc_decode_bit(rc, cell_at(workspace + cell::is_rep_g1, state_cell), bit));
                if (bit == 0) {
                    distance = rep1;
                } else {
                    DECODE_TRY(
                        rc_decode_bit(rc, cell_at(workspace + cell::is_rep_g2, state_cell), bit));
                    if (bit == 0) {
                        distance = rep2;
                    } else {
                        distance = rep3;
                        rep3 = rep2;
                    }
                    rep2 = rep1;
                }
                rep1 = rep0;
                rep0 = distance;
            }
            lzma_state = lzma_state < literal_states ? scaled(8) : scaled(11);
            len_coder = workspace + cell::rep_len_coder;
        }

        uint32_t length;
        DECODE_TRY(decode_length(rc, len_coder, pos_offset, length));
        if (lzma_state < scaled(4)) {
            uint32_t distance;
            DECODE_TRY(decode_distance(rc, workspace, length, distance));
            rep0 = distance + 1;
            if (rep0 == 0)
                break;  // the end marker
            lzma_state += literal_states;
        }
        if (rep0 > out_pos)
            goto finished;
        prev_byte = copy_match(out, out_end, rep0, length + 2);
    }

    // Reaching the room below link_address before kernel_size is an error.
    if (out == out_end && kernel_size > room)
        goto finished;
    result = rc_finish(rc);

finished:
    binding::decode_finished(rc.input_cursor, uint32_t(out - output));
    return result;
}

// The .lzma format as the loader, the image build and their tests read and
// write it: the 13-byte header in front of the LZMA data, the properties
// byte, and the probability workspace that decoding with given properties
// needs.
#pragma once
#include <stdint.h>

namespace corvane::lzma {

// --- header ------------------------------------------------------------------

// The properties byte, the dictionary size (4 bytes) and the decoded size
// (8 bytes, all ones when the header does not record it), little-endian.
inline constexpr uint32_t props_offset = 0;
inline constexpr uint32_t dict_size_offset = 1;
inline constexpr uint32_t dict_size_bytes = 4;
inline constexpr uint32_t decoded_size_offset = dict_size_offset + dict_size_bytes;
inline constexpr uint32_t decoded_size_bytes = 8;
inline constexpr uint32_t header_bytes = decoded_size_offset + decoded_size_bytes;
static_assert(header_bytes == 13);
inline constexpr uint64_t size_unknown = ~uint64_t{0};

// --- properties byte ---------------------------------------------------------

// (pb * 5 + lp) * 9 + lc, with lc 0..8 and lp, pb 0..4: every byte from
// props_limit (225) on is invalid.
inline constexpr uint32_t lc_values = 9;
inline constexpr uint32_t lp_values = 5;
inline constexpr uint32_t pb_values = 5;
inline constexpr uint32_t props_limit = lc_values * lp_values * pb_values;

constexpr uint8_t props_byte(uint32_t lc, uint32_t lp, uint32_t pb)
{
    return uint8_t((pb * lp_values + lp) * lc_values + lc);
}
constexpr uint32_t props_lc(uint32_t props) { return props % lc_values; }
constexpr uint32_t props_lp(uint32_t props) { return props / lc_values % lp_values; }
constexpr uint32_t props_pb(uint32_t props) { return props / (lc_values * lp_values); }

// --- probability workspace ---------------------------------------------------

// 0x736 cells whatever the properties, then 0x300 for each of the
// 2^(lc + lp) literal coders. The loader keeps each cell in a 32-bit word.
inline constexpr uint32_t fixed_cells = 0x736;
inline constexpr uint32_t literal_coder_cells = 0x300;
inline constexpr uint32_t cell_bytes = 4;

constexpr uint32_t workspace_cells(uint32_t lc, uint32_t lp)
{
    return fixed_cells + (literal_coder_cells << (lc + lp));
}
constexpr uint32_t workspace_bytes(uint32_t lc, uint32_t lp)
{
    return cell_bytes * workspace_cells(lc, lp);
}

}  // namespace corvane::lzma

// The payload header and the byte reader that takes it in.
#include "payload_header.h"

#include "binding.h"
#include "corvane/lzma_format.h"
#include "range_decoder.h"

using namespace corvane;
using namespace corvane::decode;

namespace {
// The properties byte and the dictionary size in front of the decoded
// size, whose low word the loader keeps and whose high word it skips.
inline constexpr uint32_t property_block_bytes = lzma::decoded_size_offset;
inline constexpr uint32_t size_low_bytes = 4;
inline constexpr uint32_t size_high_bytes = lzma::decoded_size_bytes - size_low_bytes;
}  // namespace

extern "C" uint32_t payload_next_byte()
{
    loader_state.payload_remaining -= 1;
    const uint32_t byte = *loader_state.payload_cursor;
    loader_state.payload_cursor += 1;
    return byte;
}

extern "C" uint8_t payload_read_header()
{
    loader_state.payload_cursor = binding::payload_begin();
    loader_state.payload_remaining = uint32_t(binding::payload_end() - binding::payload_begin());

    // The property block: only its first byte is ever examined; the
    // dictionary size has no use.
    const uint8_t props = uint8_t(payload_next_byte());
    for (uint32_t i = 1; i < property_block_bytes; ++i)
        payload_next_byte();

    uint32_t size = 0;
    for (uint32_t i = 0; i < size_low_bytes; ++i)
        size |= payload_next_byte() << (8 * i);
    loader_state.kernel_size = size;

    // The decoded size's high word is not tested.
    for (uint32_t i = 0; i < size_high_bytes; ++i)
        payload_next_byte();
    return props;
}

extern "C" bool lzma_props_split(uint8_t props)
{
    if (props >= lzma::props_limit)
        return false;
    uint32_t rest = props;
    uint32_t pb = 0;
    while (rest >= lzma::lc_values * lzma::lp_values) {
        rest -= lzma::lc_values * lzma::lp_values;
        ++pb;
    }
    uint32_t lp = 0;
    while (rest >= lzma::lc_values) {
        rest -= lzma::lc_values;
        ++lp;
    }
    const uint32_t lc = rest;
    // Refused before any cell is written: a workspace that would end beyond
    // RAM is reported like an invalid properties byte.
    if (!workspace_fits(binding::workspace_base_address(), lc, lp, binding::ram_end()))
        return false;
    loader_state.pb = pb;
    loader_state.lp = lp;
    loader_state.lc = lc;
    return true;
}

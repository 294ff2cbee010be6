// The payload header and the byte reader that takes it in.
#include "payload_header.h"

#include "binding.h"
#include "range_decoder.h"

using namespace corvane::decode;

namespace {
inline constexpr uint32_t header_bytes = 13;
inline constexpr uint32_t property_block_bytes = 5;  // properties byte + dictionary size
inline constexpr uint32_t size_low_bytes = 4;
inline constexpr uint32_t size_high_bytes = 4;
inline constexpr uint32_t props_limit = 9 * 5 * 5;  // (pb * 5 + lp) * 9 + lc < 225
static_assert(property_block_bytes + size_low_bytes + size_high_bytes == header_bytes);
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
    if (props >= props_limit)
        return false;
    uint32_t rest = props;
    uint32_t pb = 0;
    while (rest >= 9 * 5) {
        rest -= 9 * 5;
        ++pb;
    }
    uint32_t lp = 0;
    while (rest >= 9) {
        rest -= 9;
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

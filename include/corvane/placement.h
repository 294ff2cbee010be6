// Where the link (startup/loader.ld.S) places the payload and what lies
// behind the image, worked out ahead of the link from the payload's length
// and the bytes of code and texts in front of it. The host parts use it to
// refuse a payload before linking and to place a host run as the loader's
// link would; the linker script stays the authority and its ASSERTs the
// last check. 64-bit, so that no length wraps an address.
#pragma once
#include <stdint.h>

#include "corvane/layout.h"

namespace corvane {

struct image_placement {
    uint64_t payload_start;
    uint64_t image_end;
    uint64_t loader_state;
    uint64_t stack_top;
};

constexpr image_placement place_image(uint32_t code_and_texts, uint64_t payload_len)
{
    image_placement p{};
    p.payload_start = uint64_t{link_address} + code_and_texts;
    p.image_end = p.payload_start + payload_len;
    const uint64_t aligned =
        (p.image_end + image_end_granule - 1) & ~uint64_t{image_end_granule - 1};
    p.loader_state = aligned + image_tail_reserve;
    p.stack_top = p.loader_state + loader_state_size + stack_size;
    return p;
}

// The longest payload whose copy stretch stays within kernel_room and whose
// stack ends within RAM that ends at ram_end.
constexpr uint64_t payload_room(uint32_t code_and_texts, uint64_t ram_end)
{
    uint64_t state_max = uint64_t{link_address} + kernel_room;
    const uint64_t state_max_ram = ram_end - loader_state_size - stack_size;
    if (state_max_ram < state_max)
        state_max = state_max_ram;
    state_max &= ~uint64_t{image_end_granule - 1};
    const uint64_t image_end_max = state_max - image_tail_reserve;
    const uint64_t payload_start = uint64_t{link_address} + code_and_texts;
    return image_end_max > payload_start ? image_end_max - payload_start : 0;
}

}  // namespace corvane

// loader_state: the loader's only global data, eight 32-bit words that the
// linker script places 0x80000 bytes behind the aligned image end.
//
// Invariants: startup zeroes all eight words before loader_run runs, and
// every word is written before it is read, so no value in use comes from
// the zeroing. Once the 13 header bytes are read, payload_cursor and
// payload_remaining keep payload_start + 13 and the payload's length less 13
// (payload_cursor + payload_remaining == image_end); the decoder reads its
// input through its own cursor and never writes them back.
#pragma once
#include <stdint.h>

struct loader_state_record {
    uint32_t payload_remaining;     // payload bytes not yet taken by payload_next_byte
    const uint8_t* payload_cursor;  // the next payload byte
    uint32_t lc;                    // lzma_props: literal context bits, 0..8
    uint32_t lp;                    // literal position bits, 0..4
    uint32_t pb;                    // position bits, 0..4
    uint32_t* workspace_pointer;    // base of probability_workspace; written, never read
    uint32_t kernel_size;           // decoded size: low word of the header's size
    uint8_t* kernel_load_address;   // where the kernel is decoded and entered
};

#if defined(__mips__)
static_assert(sizeof(loader_state_record) == 32, "loader_state is eight 32-bit words");
#endif

extern "C" loader_state_record loader_state;

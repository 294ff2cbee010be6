// Host binding of the payload decoder: the same decoder source, bound to
// buffers instead of the loader's fixed addresses, for unit tests, fuzzing
// and benchmarks on the build machine.
#pragma once
#include <cstddef>
#include <cstdint>

namespace corvane::decode {

struct host_decode_result {
    bool props_valid = false;  // lzma_props_split's outcome
    bool ok = false;           // payload_decode returned decode_ok (only when props_valid)
    uint32_t kernel_size = 0;  // as payload_read_header stored it
    uint32_t lc = 0, lp = 0, pb = 0;
    uint32_t out_pos = 0;              // output bytes written when the decoder stopped
    size_t input_read = 0;             // LZMA data bytes read (input_cursor - first data byte)
    uint32_t payload_remaining = 0;    // loader_state words after the run
    size_t payload_cursor_offset = 0;  // payload_cursor - payload start
    uint64_t adaptive_bits = 0;        // rc_decode_bit calls that delivered a bit
    uint64_t direct_bits = 0;          // direct bits that were delivered
};

// Runs what the boot sequence runs on the payload: payload_read_header,
// lzma_props_split, and when the properties are valid payload_decode, whose
// output goes to out[0 .. room). The decoder never writes at or beyond
// out + room: room plays the part of the kernel room below link_address
// (and is taken as that room, 0x01FFF000, when larger). The workspace bound
// (the RAM build setting) applies as on the target, with the workspace
// placed where the loader's link would put stack_top: behind this build's
// code and texts, as its check link measured them, and a payload of
// payload_len bytes. A payload shorter than its 13 header bytes is refused
// unread (props_valid false).
host_decode_result host_decode(const uint8_t* payload, size_t payload_len, uint8_t* out,
                               size_t room);

}  // namespace corvane::decode

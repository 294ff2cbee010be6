// The LZMA decoder that the boot sequence runs over the payload.
#pragma once
#include <stdint.h>

// Outcome of payload_decode and of the range decoder's operations that read
// input. decode_ok is 0 so that a test of the result is one branch on zero.
enum decode_result : uint32_t {
    decode_ok = 0,
    decode_data_error = 1,
};

// Decodes the payload's LZMA data into the output from load_address, up to
// kernel_size bytes or an end marker. Reads lc, lp, pb, kernel_size,
// payload_cursor and payload_remaining from loader_state, writes
// workspace_pointer and nothing else there. Call after lzma_props_split has
// accepted the properties byte.
extern "C" decode_result payload_decode();

// Runs the loader's own MIPS decoder on the board model: an image built
// around a payload, loaded at link_address as the entry routine would have
// moved it, and the boot sequence's three decoding calls made one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/bytes.h"

namespace corvane::test {

struct BoardDecode {
    uint32_t props = 0;           // payload_read_header's result
    bool props_valid = false;     // lzma_props_split's
    uint32_t result = 0;          // payload_decode's decode_result
    uint64_t decode_insns = 0;    // instructions of the payload_decode call
    uint32_t code_and_texts = 0;  // payload_start - link_address
    uint32_t payload_start = 0, image_end = 0, stack_top = 0;
    uint32_t state[8] = {};              // loader_state after the run
    Bytes out;                           // out_len bytes from load_address
    uint64_t stores_in_image = 0;        // by the decoder into link_address .. loader_state
    uint64_t stores_behind_out = 0;      // into load_address + kernel room end .. link_address
    uint64_t stores_below_load = 0;      // into 0x80000000 .. load_address
    uint64_t stores_past_workspace = 0;  // into the 64 KiB behind the workspace's last cell
};

// out_len: how many bytes to read back from load_address; watch_from: the
// first byte past the expected output, from which on no store may land
// below link_address. Throws std::runtime_error when the image build
// refuses the payload or payload_decode does not return.
BoardDecode decode_on_board(const Bytes& payload, uint32_t out_len, uint32_t watch_from);

}  // namespace corvane::test

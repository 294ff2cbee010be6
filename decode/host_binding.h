// The host binding of the decoder: the payload, the output and the
// workspace are buffers that host_decode (decode/host_decode.cpp) sets up
// before each run, and the host keeps a loader_state of its own.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "corvane/loader_state.h"

namespace corvane::decode::binding {

// One run's buffers and what the run reports back. Invariants: payload_end
// is payload + the payload's length; output has room bytes; workspace holds
// the cells for the properties of the run (or is null before the split).
struct host_run_record {
    const uint8_t* payload = nullptr;
    const uint8_t* payload_end = nullptr;
    uint8_t* output = nullptr;
    uint32_t room = 0;
    uint32_t* workspace = nullptr;
    // Where the loader's link would put stack_top for this payload; the
    // workspace bound is applied as if the workspace began there.
    uint32_t workspace_base_address = 0;
    uint32_t ram_end = 0;
    // Reported by payload_decode.
    const uint8_t* input_cursor = nullptr;
    uint32_t out_pos = 0;
    uint64_t adaptive_bits = 0;
    uint64_t direct_bits = 0;
};
extern host_run_record host_run;

inline const uint8_t* payload_begin() { return host_run.payload; }
inline const uint8_t* payload_end() { return host_run.payload_end; }
inline uint8_t* output() { return host_run.output; }
inline uint32_t output_room() { return host_run.room; }
inline uint32_t* workspace() { return host_run.workspace; }
inline uint32_t workspace_base_address() { return host_run.workspace_base_address; }
inline uint32_t ram_end() { return host_run.ram_end; }

// Counts in the decoder's own locals and reports when the decode ends,
// on whichever path.
struct bit_counter {
    uint64_t adaptive_bits = 0;
    uint64_t direct_bits = 0;
    void adaptive() { ++adaptive_bits; }
    void direct() { ++direct_bits; }
    ~bit_counter()
    {
        host_run.adaptive_bits = adaptive_bits;
        host_run.direct_bits = direct_bits;
    }
};

inline void decode_finished(const uint8_t* input_cursor, uint32_t out_pos)
{
    host_run.input_cursor = input_cursor;
    host_run.out_pos = out_pos;
}

}  // namespace corvane::decode::binding

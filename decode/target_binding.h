// The loader's binding of the decoder: every address is a constant of the
// link layout, and nothing is counted.
#pragma once
#include <stdint.h>

#include "corvane/layout.h"
#include "corvane/layout_symbols.h"
#include "corvane/loader_state.h"

namespace corvane::decode::binding {

inline const uint8_t* payload_begin() { return payload_start; }
inline const uint8_t* payload_end() { return image_end; }
inline uint8_t* output() { return reinterpret_cast<uint8_t*>(uintptr_t{load_address}); }
// Output stays below link_address, where the running image lies.
inline constexpr uint32_t output_room() { return kernel_room; }
inline uint32_t* workspace() { return stack_top; }
inline uint32_t workspace_base_address() { return reinterpret_cast<uintptr_t>(stack_top); }
inline constexpr uint32_t ram_end() { return loader_ram_end; }

struct bit_counter {
    void adaptive() {}
    void direct() {}
};

inline void decode_finished(const uint8_t*, uint32_t) {}

}  // namespace corvane::decode::binding

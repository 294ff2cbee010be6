// host_decode: the boot sequence's three decoding steps over buffers.
#include "host_decode.h"

#include <vector>

#include "code_and_texts.h"

#include "binding.h"
#include "corvane/layout.h"
#include "corvane/lzma_format.h"
#include "corvane/placement.h"
#include "payload_decode.h"
#include "payload_header.h"
#include "range_decoder.h"

loader_state_record loader_state{};  // declared extern "C" in corvane/loader_state.h

namespace corvane::decode {

binding::host_run_record binding::host_run;

namespace {
// stack_top as the loader's link places it behind a payload of this length,
// with the code and texts the target build's check link measured.
uint32_t stack_top_for(size_t payload_len)
{
    const uint64_t top = place_image(loader_code_and_texts_bytes, payload_len).stack_top;
    return top > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(top);
}
}  // namespace

host_decode_result host_decode(const uint8_t* payload, size_t payload_len, uint8_t* out,
                               size_t room)
{
    host_decode_result r;
    // The image build refuses a payload without its header; here nothing is
    // read from one.
    if (payload_len < lzma::header_bytes)
        return r;

    binding::host_run_record& run = binding::host_run;
    run = binding::host_run_record{};
    run.payload = payload;
    run.payload_end = payload + payload_len;
    run.output = out;
    run.room = room > kernel_room ? kernel_room : uint32_t(room);
    run.workspace_base_address = stack_top_for(payload_len);
    run.ram_end = loader_ram_end;
    loader_state = loader_state_record{};
    loader_state.kernel_load_address = out;

    const uint8_t props = payload_read_header();
    r.props_valid = lzma_props_split(props);
    r.kernel_size = loader_state.kernel_size;
    r.lc = loader_state.lc;
    r.lp = loader_state.lp;
    r.pb = loader_state.pb;
    if (r.props_valid) {
        std::vector<uint32_t> workspace(lzma::workspace_cells(r.lc, r.lp));
        run.workspace = workspace.data();
        r.ok = payload_decode() == decode_ok;
        r.out_pos = run.out_pos;
        r.input_read = size_t(run.input_cursor - (payload + lzma::header_bytes));
        r.adaptive_bits = run.adaptive_bits;
        r.direct_bits = run.direct_bits;
        run.workspace = nullptr;
    }
    r.payload_remaining = loader_state.payload_remaining;
    r.payload_cursor_offset = size_t(loader_state.payload_cursor - payload);
    return r;
}

}  // namespace corvane::decode

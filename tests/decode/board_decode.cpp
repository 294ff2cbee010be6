#include "tests/decode/board_decode.h"

#include <stdexcept>
#include <string>

#include "board/board.h"
#include "corvane/layout.h"
#include "corvane/lzma_format.h"
#include "tests/support/image.h"

namespace corvane::test {

BoardDecode decode_on_board(const Bytes& payload, uint32_t out_len, uint32_t watch_from)
{
    const TestImage img = image_with_payload(payload);
    board::Board b;
    b.load_elf_at(img.elf.string(), link_address);
    b.load_symbols(img.linked.string());

    BoardDecode d;
    const uint32_t state = b.symbol("loader_state");
    d.payload_start = b.symbol("payload_start");
    d.image_end = b.symbol("image_end");
    d.stack_top = b.symbol("stack_top");
    d.code_and_texts = d.payload_start - link_address;
    // What the entry routine leaves: loader_state zeroed.
    for (uint32_t i = 0; i < loader_state_words; ++i)
        b.write32(state + 4 * i, 0);

    d.props = b.call("payload_read_header", {}).cpu.gpr[2];
    d.props_valid = b.call("lzma_props_split", {d.props}).cpu.gpr[2] != 0;
    if (d.props_valid) {
        const size_t in_image = b.add_store_watch(link_address, state);
        const size_t behind = b.add_store_watch(watch_from, link_address);
        const size_t below = b.add_store_watch(KSEG0_BASE, load_address);
        const uint32_t lc = b.read32(state + 8), lp = b.read32(state + 12);
        const uint32_t workspace_end = d.stack_top + lzma::workspace_bytes(lc, lp);
        const size_t past = b.add_store_watch(workspace_end, workspace_end + 0x10000);
        const uint64_t before = b.insns();
        const board::RunResult r = b.call("payload_decode", {});
        if (r.stop != board::Stop::returned)
            throw std::runtime_error(std::string("payload_decode did not return: ") +
                                     board::stop_name(r.stop) +
                                     (r.fault ? " " + r.fault->what : std::string()));
        d.result = r.cpu.gpr[2];
        d.decode_insns = b.insns() - before;
        d.stores_in_image = b.store_watch(in_image).count;
        d.stores_behind_out = b.store_watch(behind).count;
        d.stores_below_load = b.store_watch(below).count;
        d.stores_past_workspace = b.store_watch(past).count;
    }
    for (uint32_t i = 0; i < loader_state_words; ++i)
        d.state[i] = b.read32(state + 4 * i);
    d.out = b.read_bytes(load_address, out_len);
    return d;
}

}  // namespace corvane::test

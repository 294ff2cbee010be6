// Simulated instructions of the loader's MIPS decoder on the board model,
// for the whole decode of the real-code kernel stream (with the properties
// and dictionary corvane-image uses), per output byte and per decoded bit (adaptive plus
// direct bits, counted by the host build over the same stream); and the
// size of the loader's code and texts in that image.
#include <cstdio>

#include "decode/host_decode.h"
#include "tests/decode/board_decode.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

using namespace corvane::decode;
using namespace corvane::test;

int main()
{
    const Bytes kernel = real_code_kernel();
    const StreamSettings s = image_settings();
    const Bytes payload = liblzma_encode(kernel, s);

    std::vector<uint8_t> out(kernel.size());
    const host_decode_result host =
        host_decode(payload.data(), payload.size(), out.data(), out.size());
    const uint64_t bits = host.adaptive_bits + host.direct_bits;

    const BoardDecode d =
        decode_on_board(payload, uint32_t(kernel.size()), 0x80001000 + uint32_t(kernel.size()));
    if (!host.ok || d.result != 0 || d.out != kernel) {
        std::printf("decoding failed or differs\n");
        return 1;
    }
    std::printf("stream: %zu bytes -> %zu bytes (lc %u, lp %u, pb %u, dict %u KiB)\n",
                payload.size(), kernel.size(), s.lc, s.lp, s.pb, s.dict >> 10);
    std::printf("bits: %llu adaptive + %llu direct = %llu\n",
                (unsigned long long)host.adaptive_bits, (unsigned long long)host.direct_bits,
                (unsigned long long)bits);
    std::printf("payload_decode on the board: %llu instructions\n",
                (unsigned long long)d.decode_insns);
    std::printf("per output byte: %.2f\n", double(d.decode_insns) / double(kernel.size()));
    std::printf("per decoded bit: %.2f\n", double(d.decode_insns) / double(bits));
    std::printf("code and texts (payload_start - link_address): %u bytes (0x%x)\n",
                d.code_and_texts, d.code_and_texts);
    return 0;
}

// Simulated instructions of the loader's MIPS decoder on the board model,
// for the whole decode of the real-code kernel stream (lc 1, lp 2, pb 2,
// dictionary 2 MiB), per output byte and per decoded bit (adaptive plus
// direct bits, counted by the host build over the same stream); and the
// size of the loader's code and texts in that image.
#include <cstdio>

#include "decode/host_decode.h"
#include "tests/decode/board_decode.h"
#include "tests/decode/lzma_streams.h"

using namespace corvane::decode;

int main()
{
    const testing::Bytes kernel = testing::real_code_kernel();
    testing::StreamSettings s;
    s.lc = 1, s.lp = 2, s.pb = 2;
    s.dict = 2u << 20;
    const testing::Bytes payload = testing::lzma_payload(kernel, s);

    std::vector<uint8_t> out(kernel.size());
    const host_decode_result host =
        host_decode(payload.data(), payload.size(), out.data(), out.size());
    const uint64_t bits = host.adaptive_bits + host.direct_bits;

    const testing::BoardDecode d = testing::decode_on_board(
        payload, uint32_t(kernel.size()), 0x80001000 + uint32_t(kernel.size()), "bench");
    if (!host.ok || d.result != 0 || d.out != kernel) {
        std::printf("decoding failed or differs\n");
        return 1;
    }
    std::printf("stream: %zu bytes -> %zu bytes (lc 1, lp 2, pb 2, dict 2 MiB)\n", payload.size(),
                kernel.size());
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

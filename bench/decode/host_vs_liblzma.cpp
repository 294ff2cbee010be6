// Throughput of the host build of the decoder against liblzma's LZMA1
// decoder, on the same stream: the real-code kernel (7,634,164 bytes of
// MIPS libraries) with the properties and dictionary corvane-image uses,
// size recorded and no end marker, as the loader's payload is. Prints both
// and their ratio.
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "decode/host_decode.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

using namespace corvane::decode;
using namespace corvane::test;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

double time_ours(const Bytes& payload, Bytes& out, host_decode_result& r)
{
    const auto t0 = Clock::now();
    r = host_decode(payload.data(), payload.size(), out.data(), out.size());
    return seconds_since(t0);
}

double time_liblzma(const Bytes& payload, Bytes& out)
{
    const auto t0 = Clock::now();
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        std::abort();
    strm.next_in = payload.data();
    strm.avail_in = payload.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END)
        std::abort();
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    const Bytes kernel = real_code_kernel();
    const StreamSettings s = image_settings();
    const Bytes payload = liblzma_encode(kernel, s);

    Bytes ours(kernel.size()), theirs(kernel.size());
    host_decode_result r;
    double best_ours = 1e9, best_theirs = 1e9;
    for (int i = 0; i < rounds; ++i) {
        best_ours = std::min(best_ours, time_ours(payload, ours, r));
        best_theirs = std::min(best_theirs, time_liblzma(payload, theirs));
    }
    if (!r.ok || ours != kernel || theirs != kernel) {
        std::printf("decoded data differ\n");
        return 1;
    }
    const double mb = kernel.size() / 1e6;
    std::printf("stream: %zu bytes -> %zu bytes (lc %u, lp %u, pb %u, dict %u KiB)\n",
                payload.size(), kernel.size(), s.lc, s.lp, s.pb, s.dict >> 10);
    std::printf("bits: %llu adaptive, %llu direct\n", (unsigned long long)r.adaptive_bits,
                (unsigned long long)r.direct_bits);
    std::printf("host decoder: %.1f MB/s (best of %d: %.4f s)\n", mb / best_ours, rounds,
                best_ours);
    std::printf("liblzma:      %.1f MB/s (best of %d: %.4f s)\n", mb / best_theirs, rounds,
                best_theirs);
    std::printf("ratio (host decoder / liblzma): %.3f\n", best_theirs / best_ours);
    return 0;
}

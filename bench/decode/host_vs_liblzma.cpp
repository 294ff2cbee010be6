// Throughput of the host build of the decoder against liblzma's LZMA1
// decoder, on the same stream: by default the real-code kernel (7,634,164
// bytes of MIPS libraries) with the properties and dictionary corvane-image
// uses, size recorded and no end marker, as the loader's payload is. Prints
// both and their ratio.
//
//   build/bin/decode_host_bench [-n ROUNDS] [FILE]
//
// FILE, when given, is a ready .lzma stream if its name ends in .lzma, and
// otherwise raw data that is compressed as corvane-image compresses a kernel.
#include <lzma.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "corvane/layout.h"
#include "decode/host_decode.h"
#include "tests/support/files.h"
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

[[noreturn]] void usage()
{
    std::fprintf(stderr, "usage: decode_host_bench [-n ROUNDS] [FILE.lzma | FILE]\n");
    std::exit(64);
}

bool ends_with(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int rounds = 7;
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
            if (rounds < 1)
                usage();
        } else if (argv[i][0] == '-' || !file.empty()) {
            usage();
        } else {
            file = argv[i];
        }
    }
    Bytes kernel, payload;
    try {
        if (ends_with(file, ".lzma")) {
            payload = read_file(file);
            std::optional<Bytes> decoded = liblzma_decode(payload, kernel_room);
            if (!decoded) {
                std::fprintf(stderr,
                             "decode_host_bench: %s: liblzma does not decode it whole "
                             "within 0x01FFF000 bytes\n",
                             file.c_str());
                return 1;
            }
            kernel = std::move(*decoded);
        } else {
            kernel = file.empty() ? real_code_kernel() : read_file(file);
            payload = liblzma_encode(kernel, image_settings());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "decode_host_bench: %s\n", e.what());
        return 1;
    }
    const uint8_t props = payload[corvane::lzma::props_offset];
    const uint32_t lc = corvane::lzma::props_lc(props), lp = corvane::lzma::props_lp(props),
                   pb = corvane::lzma::props_pb(props);
    uint32_t dict = 0;
    for (uint32_t i = 0; i < corvane::lzma::dict_size_bytes; ++i)
        dict |= uint32_t(payload[corvane::lzma::dict_size_offset + i]) << (8 * i);

    // One byte of room more than the output: a stream without a recorded
    // size ends at its end marker only while the room lasts.
    Bytes ours(kernel.size() + 1), theirs(kernel.size());
    host_decode_result r;
    double best_ours = 1e9, best_theirs = 1e9;
    for (int i = 0; i < rounds; ++i) {
        best_ours = std::min(best_ours, time_ours(payload, ours, r));
        best_theirs = std::min(best_theirs, time_liblzma(payload, theirs));
    }
    ours.pop_back();
    if (!r.ok || r.out_pos != kernel.size() || ours != kernel || theirs != kernel) {
        std::printf("decoded data differ\n");
        return 1;
    }
    const double mb = kernel.size() / 1e6;
    std::printf("stream: %zu bytes -> %zu bytes (lc %u, lp %u, pb %u, dict %u KiB)\n",
                payload.size(), kernel.size(), lc, lp, pb, dict >> 10);
    std::printf("bits: %llu adaptive, %llu direct\n", (unsigned long long)r.adaptive_bits,
                (unsigned long long)r.direct_bits);
    std::printf("host decoder: %.1f MB/s (best of %d: %.4f s)\n", mb / best_ours, rounds,
                best_ours);
    std::printf("liblzma:      %.1f MB/s (best of %d: %.4f s)\n", mb / best_theirs, rounds,
                best_theirs);
    std::printf("ratio (host decoder / liblzma): %.3f\n", best_theirs / best_ours);
    return 0;
}

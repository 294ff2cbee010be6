// Payloads for the decoder's tests and benchmarks, made at run time with
// liblzma: .lzma streams (13-byte header + LZMA data) of chosen properties,
// with or without an end marker and a recorded size, and the data they are
// made from.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::decode::testing {

using Bytes = std::vector<uint8_t>;

struct StreamSettings {
    uint32_t lc = 3, lp = 0, pb = 2;
    uint32_t dict = 1u << 20;
    uint32_t preset = 6;
    // The header records the data's size; otherwise it holds all ones.
    bool size_recorded = true;
    // The stream closes with an end marker (always so without a recorded size).
    bool end_marker = false;
};

// A 13-byte header: properties, dictionary size, 64-bit decoded size.
Bytes lzma_header(uint8_t props, uint32_t dict, uint64_t size);

// The .lzma payload of data. A stream without a recorded size comes from
// liblzma's .lzma encoder; one with a recorded size is liblzma's raw LZMA1
// data, with or without the end marker, behind a header of our own.
Bytes lzma_payload(const Bytes& data, const StreamSettings& s);

// liblzma's decoding of a payload (the data, or an empty vector on error).
Bytes liblzma_decode(const Bytes& payload);

// Data of several kinds, deterministic.
Bytes text_data(size_t size);  // the system's licence texts, repeated
Bytes random_data(size_t size, uint32_t seed);
Bytes mips_code(size_t size);  // the mipsel libraries, from the first one
// The full-size test kernel: 0x400 zero bytes, then the mipsel libraries
// (libc6-mipsel-cross, libstdc++6-mipsel-cross and the gcc run-time
// libraries beside them) in file-name order, from the first again after
// the last, cut to 7,634,164 bytes (or size). The repeat lies 6.8 MB back,
// beyond a 2 MiB dictionary, so it compresses like fresh code.
inline constexpr size_t real_code_kernel_size = 7634164;
Bytes real_code_kernel(size_t size = real_code_kernel_size);

}  // namespace corvane::decode::testing

// .lzma streams through liblzma: the 13-byte header (properties byte,
// dictionary size, 64-bit decoded size), then the LZMA data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "corvane/lzma_format.h"
#include "tests/support/bytes.h"

namespace corvane::test {

struct StreamSettings {
    uint32_t lc = 3, lp = 0, pb = 2;
    uint32_t dict = 1u << 20;
    uint32_t preset = 6;
    // The header records the data's size; otherwise it holds all ones.
    bool size_recorded = true;
    // The stream closes with an end marker (always so without a recorded size).
    bool end_marker = false;
};

// The properties and dictionary that corvane-image compresses a kernel
// with (image::LzmaSettings), for streams that stand for a real payload.
StreamSettings image_settings();

Bytes lzma_header(uint8_t props, uint32_t dict, uint64_t size);
// Writes size into the header's decoded-size field.
void set_header_size(Bytes& payload, uint64_t size);

// The .lzma stream of data. Without a recorded size it comes from liblzma's
// .lzma encoder; with one it is liblzma's raw LZMA1 data, with or without
// the end marker, behind a header of our own.
Bytes liblzma_encode(const Bytes& data, const StreamSettings& settings = {});

// liblzma's .lzma decoder over payload: the decoded bytes, or nothing when
// it refuses the stream, the stream ends before its end, or it decodes to
// more than max_out bytes. unread, when given, receives the count of bytes
// behind the stream's end.
std::optional<Bytes> liblzma_decode(const Bytes& payload, size_t max_out, size_t* unread = nullptr);

}  // namespace corvane::test

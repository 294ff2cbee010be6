// LZMA packet encoder for tests: writes a scripted sequence of packets as a
// .lzma payload (13-byte header and range-coded data), so that a test can
// place every kind of packet, length, distance and stream end exactly where
// it wants one. It keeps the decoder's state (lzma_state, rep0..rep3,
// prev_byte, the probability cells) and its own model of the output, which
// gives the match bytes of matched literals.
//
// It does not check scripts: a packet that a decoder must refuse (a first
// packet that is a match, a distance beyond the output) is encoded all the
// same; the model then copies nothing for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/support/bytes.h"

namespace corvane::test {

struct Packet {
    enum class Kind : uint8_t { literal, match, long_rep, short_rep, end_marker };
    Kind kind = Kind::literal;
    uint8_t byte = 0;       // literal
    uint32_t length = 2;    // match, long rep, end marker: 2 to 273
    uint32_t distance = 0;  // match: the copy starts distance + 1 bytes back
    unsigned rep = 0;       // long rep: which of rep0..rep3
};
using Script = std::vector<Packet>;

Packet literal(uint8_t byte);
Packet match(uint32_t length, uint32_t distance);
Packet long_rep(unsigned rep, uint32_t length);
Packet short_rep();
Packet end_marker(uint32_t length = 2);  // a match with distance 0xFFFFFFFF
void add_literals(Script& script, std::string_view bytes);
Script literals(std::string_view bytes);

struct StreamOptions {
    unsigned lc = 3, lp = 0, pb = 2;
    uint32_t dict_size = 1u << 16;
    uint64_t size = ~uint64_t{0};  // the header's decoded size; all ones: none recorded
    uint8_t first_byte = 0;        // the first range-coder byte, which decoding skips
    // Drop the last data byte, the one that only the closing range test needs
    // when the last bit left range below 2^24 (EncodedStream::last_bit_normalised).
    bool short_flush = false;
    size_t cut = SIZE_MAX;  // keep at most this many LZMA data bytes
    Bytes junk;             // appended behind the (cut) data
};

// Which part of a packet a bit belongs to.
enum class Field : uint8_t { decision, literal, length, pos_slot, spec_pos, direct, align };

// Every bit written, in order. bytes_read counts the LZMA data bytes that a
// decoder has taken in once it has decoded this bit (5 start bytes plus one
// per normalisation before this bit): cutting the data to bytes_read - 1
// bytes makes the decoding fail at the first bit with this count.
struct BitMark {
    uint32_t packet;
    Field field;
    uint32_t bytes_read;
};

struct PacketEnd {
    uint32_t out_end;       // model output length after the packet
    uint32_t bytes_read;    // data bytes read once its last bit is decoded
    uint32_t bytes_needed;  // data bytes the closing range test needs right after it
};

struct EncodedStream {
    Bytes payload;    // header, data (cut, short flush), junk
    size_t data_len;  // LZMA data bytes in payload, junk excluded
    Bytes model;      // the whole output that the script describes
    std::vector<BitMark> bits;
    std::vector<PacketEnd> packets;
    bool last_bit_normalised;  // range went below 2^24 after the final bit
};

// A valid script of every packet kind, the same for the same seed: literals
// from a small alphabet (so that matched literals hit and miss), matches at
// distances of every magnitude the output allows, long reps 0..3, short reps.
Script random_script(uint32_t seed, size_t packets);

EncodedStream encode_stream(const Script& script, const StreamOptions& options = {});

}  // namespace corvane::test

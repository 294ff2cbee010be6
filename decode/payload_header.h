// The payload's 13-byte header: properties byte, dictionary size, decoded
// size (little-endian), read through payload_next_byte.
#pragma once
#include <stdint.h>

// The next payload byte, zero-extended; payload_cursor one on, and
// payload_remaining one less, without a test.
extern "C" uint32_t payload_next_byte();

// Points payload_cursor and payload_remaining at the payload, consumes its 13
// header bytes, stores kernel_size (the low word of the decoded size) and
// returns the properties byte. Nothing is tested.
extern "C" uint8_t payload_read_header();

// Valid (true) when the properties byte is below 225 and its probability
// workspace fits below the end of RAM; then pb, lp and lc are stored. When
// invalid, nothing is written.
extern "C" bool lzma_props_split(uint8_t props);

// Byte strings as the tests handle them: little-endian words read out of
// them, and words written as hex the way the board's reports and the
// loader's console write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

using Bytes = std::vector<uint8_t>;

// The little-endian word at b[at]; throws std::out_of_range past the end.
uint16_t le16(const Bytes& b, size_t at);
uint32_t le32(const Bytes& b, size_t at);

std::string hex(uint32_t word);         // "0x0000abcd"
std::string hex_digits(uint32_t word);  // "0000abcd"

}  // namespace corvane::test

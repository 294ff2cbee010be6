#include "tests/support/bytes.h"

#include <cstdio>

namespace corvane::test {

uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}

std::string hex(uint32_t word) { return "0x" + hex_digits(word); }

std::string hex_digits(uint32_t word)
{
    char s[9];
    std::snprintf(s, sizeof s, "%08x", word);
    return s;
}

}  // namespace corvane::test

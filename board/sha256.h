// SHA-256 (FIPS 180-4), for the digest of memory at kernel entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::board {

// Lower-case hex digest of `len` bytes.
std::string sha256_hex(const uint8_t* data, size_t len);

}  // namespace corvane::board

// An output buffer that shows a stray write: the room the code under test
// may fill, then a guard behind it, every byte pre-filled with a pattern
// that changes from byte to byte (so that a shifted copy of it shows too).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "tests/support/bytes.h"

namespace corvane::test {

class Canary {
public:
    static constexpr size_t guard = 64;
    static uint8_t fill(size_t at) { return uint8_t(0x5A + 0x3B * at); }

    explicit Canary(size_t room);

    uint8_t* data() { return bytes_.data(); }
    size_t room() const { return bytes_.size() - guard; }
    const Bytes& bytes() const { return bytes_; }  // room and guard

    // The first `written` bytes are want's first ones, and every byte from
    // there to the guard's end still holds the fill.
    ::testing::AssertionResult holds(const Bytes& want, size_t written) const;

private:
    Bytes bytes_;
};

}  // namespace corvane::test

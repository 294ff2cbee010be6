// The host side of the console's serial port seam: a fake 16550 that
// records every store to the transmit holding register with the status
// polls around it, and a loader_halt that throws instead of looping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::test {

struct PortStore {
    uint32_t word = 0;
    uint32_t polls_before = 0;  // status loads since the previous store
    uint32_t polls_after = 0;   // status loads until the next store (or now)
};

// Thrown by loader_halt: the fatal path has reached its end.
struct Halted {};
// Thrown by the fake port when the status register has been polled more
// than FakePort::poll_limit times in a row with bit 6 clear.
struct PortStuck {};

struct FakePort {
    // Status loads that find bit 6 clear after each store, and before the
    // first one; stuck keeps it clear for ever.
    uint32_t busy_after_store = 0;
    uint32_t busy_at_start = 0;
    bool stuck = false;
    static constexpr uint32_t poll_limit = 100000;

    // Everything recorded since reset().
    std::vector<PortStore> stores;
    std::vector<std::string> stray;  // accesses to other registers
    uint32_t polls_since_store = 0;
    uint32_t busy_left = 0;

    void reset(uint32_t busy_after = 0, uint32_t busy_start = 0, bool stuck_clear = false);
    // The stores with polls_after filled in.
    std::vector<PortStore> transmits() const;
    std::vector<uint32_t> words() const;
    std::string line() const;  // the bytes on the line: the low 8 bits of each word
};

extern FakePort fake_port;

// A text argument travels as one 32-bit word, so it must lie below 4 GiB:
// copies text (with its NUL) into a low arena and returns the address.
// reset_low_texts() frees the arena for the next case.
uint32_t low_text(const std::string& text);
void reset_low_texts();

}  // namespace corvane::test

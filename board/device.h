// The processor's bus: every device behind it (RAM, the serial port) takes
// loads and stores through this one interface. Offsets are relative to the
// device's window; an access covers nbytes bytes (1 to 4) from the offset,
// the value little-endian in the low bits. The processor's cached path to
// RAM does not come through here (see cpu.cpp); everything else does.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::board {

// What a device may need to know of the access in progress.
struct AccessContext {
    uint64_t insn = 0;    // instructions executed before the access
    uint32_t pc = 0;      // the accessing instruction
    uint32_t vaddr = 0;   // the virtual address, for messages
    bool cached = false;  // through kseg0 (true) or kseg1
    const char* op = "";  // mnemonic of the access, for messages
};

// Outcome of one access: the loaded value, or why the access did not
// happen. A non-empty fault stops the run; the bus error is not delivered
// as an exception.
struct BusResult {
    uint32_t value = 0;
    std::string fault;
    bool ok() const { return fault.empty(); }
};

class Device {
public:
    virtual ~Device() = default;
    virtual BusResult load(uint32_t offset, unsigned nbytes, const AccessContext& ctx) = 0;
    virtual BusResult store(uint32_t offset, unsigned nbytes, uint32_t value,
                            const AccessContext& ctx) = 0;
};

}  // namespace corvane::board

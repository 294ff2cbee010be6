// What the board tests share about the MIPS test programs: where they are
// built, the results area they store into, the start state both machines
// get, and the state compared after a run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace corvane::test {

inline std::string program_path(const std::string& name)
{
    return std::string(CORVANE_TARGET_DIR) + "/tests/board/programs/" + name + ".elf";
}

// The programs' results area (program.h): one word per case.
constexpr uint32_t results_base = 0x80100000;
constexpr uint32_t results_bytes = 0x1000;
constexpr uint32_t results_words = results_bytes / 4;

// Start state, set alike on the board (through its configuration) and on
// the reference emulator.
constexpr uint32_t start_ram_pattern = 0x5EEDF00D;
constexpr std::array<uint32_t, 4> start_args = {0x0A0A0A0A, 0x1B1B1B1B, 0x2C2C2C2C, 0x3D3D3D3D};
// The firmware's register pattern: 0xF1F1F100 | r for every register but
// zero and a0-a3, continued as 32 for HI and 33 for LO.
constexpr uint32_t firmware_reg_base = 0xF1F1F100;
constexpr uint32_t firmware_hi = firmware_reg_base | 32, firmware_lo = firmware_reg_base | 33;
inline std::array<uint32_t, 32> firmware_registers(const std::array<uint32_t, 4>& args = start_args)
{
    std::array<uint32_t, 32> r{};
    for (unsigned i = 1; i < 32; ++i)
        r[i] = firmware_reg_base | i;
    for (unsigned i = 0; i < 4; ++i)
        r[4 + i] = args[i];
    return r;
}

// Machine state after a program halted, as both machines report it.
struct MachineState {
    std::array<uint32_t, 32> gpr{};
    uint32_t hi = 0, lo = 0;
    std::vector<uint32_t> results;  // results_words words from results_base
    std::string serial;             // bytes sent through the serial port
};

// One case of a program's results table.
struct ResultRow {
    const char* name;
    uint32_t value;
};

}  // namespace corvane::test

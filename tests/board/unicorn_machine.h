// Runs a test program on Unicorn (MIPS32 release 2, little-endian) as the
// reference for the board model: RAM at physical 0, reached through
// kseg0/kseg1 by Unicorn's own translation, and a serial port that is
// always ready and records what is stored to its transmit register.
#pragma once

#include "tests/board/elf_file.h"
#include "tests/board/program_support.h"

#include <string>

namespace corvane::board_test {

struct UnicornRun {
    bool halted = false;  // reached the program's halt label
    std::string error;    // Unicorn's error, if the run stopped on one
    MachineState state;
};

// Runs from the entry with the given registers (HI and LO as the firmware
// leaves them) until the halt label.
UnicornRun run_on_unicorn(const ElfFile& elf, const std::array<uint32_t, 32>& regs,
                          uint64_t max_insns = 10'000'000);

}  // namespace corvane::board_test

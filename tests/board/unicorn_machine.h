// Runs a test program on Unicorn (MIPS32 release 2, little-endian) as the
// reference for the board model: RAM at physical 0, reached through
// kseg0/kseg1 by Unicorn's own translation, and a serial port that is
// always ready and records what is stored to its transmit register.
#pragma once

#include "tests/board/elf_file.h"
#include "tests/board/program_support.h"

#include <string>

namespace corvane::test {

struct UnicornRun {
    bool halted = false;  // reached the program's halt label
    std::string error;    // Unicorn's error, if the run stopped on one
    MachineState state;
};

// Runs from the entry with the given registers (HI and LO as the firmware
// leaves them) until the halt label.
UnicornRun run_on_unicorn(const ElfFile& elf, const std::array<uint32_t, 32>& regs,
                          uint64_t max_insns = 10'000'000);

// A whole image booted as the boot firmware boots it: RAM filled with
// start_ram_pattern, the executable's segments at their physical addresses, the
// given registers (HI and LO as the firmware leaves them) and CP0 Status,
// entry at the ELF's entry. The run ends when the PC reaches `until` after
// code at or above `armed_from` has run, or when it reaches `halt`, or after
// max_insns instructions.
struct UnicornBootSetup {
    uint64_t ram_bytes = 64u << 20;
    uint32_t status = 0x00400004;
    std::array<uint32_t, 32> regs = firmware_registers();
    uint32_t until = 0, armed_from = 0;
    uint32_t halt = 0;
    uint64_t max_insns = 0;  // 0: no limit
};

enum class UnicornStop { until, halt, ended };  // ended: the limit or an error

struct UnicornBoot {
    UnicornStop stop = UnicornStop::ended;
    std::string error;  // Unicorn's error, if the run stopped on one
    uint32_t pc = 0;
    uint32_t halt_word = 0;    // the instruction word at `halt`, when stopped there
    uint32_t status = 0;       // CP0 Status at the start, as Unicorn took it
    uint64_t insns = 0;        // instructions executed
    MachineState state;        // results stay empty
    std::vector<uint8_t> ram;  // all of RAM after the run, from physical 0
};

UnicornBoot boot_on_unicorn(const ElfFile& elf, const UnicornBootSetup& setup);

}  // namespace corvane::test

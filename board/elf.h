// The boot firmware's view of an executable: ELF32, little-endian, MIPS,
// type EXEC, with its loadable segments; and the symbol table of a linked
// ELF for calls by name. Anything else is refused with a LoadError that
// names the file and the problem.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane::board {

struct ElfSegment {
    uint32_t vaddr = 0;
    uint32_t memsz = 0;          // bytes past the file's end are zero
    std::vector<uint8_t> bytes;  // the file's part (p_filesz bytes)
};

struct ElfExecutable {
    uint32_t entry = 0;
    std::vector<ElfSegment> segments;  // PT_LOAD with a non-zero memory size
};

ElfExecutable read_executable(const std::string& path);
// Named symbols other than sections and files; a global wins over a local
// of the same name.
std::map<std::string, uint32_t> read_symbols(const std::string& path);

}  // namespace corvane::board

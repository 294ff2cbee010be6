// A minimal ELF32 little-endian reader for the board tests: loadable
// segments, the entry and the symbol table. It is the tests' own view of
// a program, independent of the board model's loader.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane::test {

struct ElfSegment {
    uint32_t vaddr = 0;
    std::vector<uint8_t> bytes;  // file bytes, zero-filled to the memory size
};

struct ElfFile {
    uint32_t entry = 0;
    std::vector<ElfSegment> segments;
    std::map<std::string, uint32_t> symbols;

    // Throws std::runtime_error if the file is missing or not ELF32 LE.
    static ElfFile read(const std::string& path);
    uint32_t symbol(const std::string& name) const;  // throws std::out_of_range
};

}  // namespace corvane::test

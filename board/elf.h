// The boot firmware's view of an executable: ELF32, little-endian, MIPS,
// type EXEC, with its loadable segments; and the symbol table of a linked
// ELF for calls by name. A file that cannot be read, or is larger than
// max_file_size, or anything but such an executable, is refused with a
// LoadError that names the file and the problem.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvane::board {

struct ElfSegment {
    unsigned index = 0;  // of its program header, for messages
    uint32_t vaddr = 0;
    uint32_t memsz = 0;   // bytes past the file's part are zero
    uint32_t offset = 0;  // the file's part: filesz bytes from offset
    uint32_t filesz = 0;
};

struct ElfExecutable {
    uint32_t entry = 0;
    std::vector<uint8_t> file;         // the whole file
    std::vector<ElfSegment> segments;  // PT_LOAD with a non-zero memory size
    const uint8_t* bytes(const ElfSegment& s) const { return file.data() + s.offset; }
};

ElfExecutable read_executable(const std::string& path, size_t max_file_size);
// Named symbols other than sections and files; a global wins over a local
// of the same name.
std::map<std::string, uint32_t> read_symbols(const std::string& path, size_t max_file_size);

}  // namespace corvane::board

// ELF32 little-endian MIPS executables made field by field, for inputs that
// no linker writes: many, overlapping or oversized loadable segments.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace corvane::test {

struct CraftedSegment {
    uint32_t offset = 0;  // into the body
    uint32_t vaddr = 0;
    uint32_t filesz = 0;
    uint32_t memsz = 0;
};

// ELF header, one PT_LOAD program header per segment, then the body at the
// next 16-byte boundary; segment offsets count from the body's start.
inline std::vector<uint8_t> crafted_elf(uint32_t entry, const std::vector<CraftedSegment>& segs,
                                        const std::vector<uint8_t>& body)
{
    constexpr uint32_t ehdr_size = 52, phdr_size = 32;
    const uint32_t body_at = (ehdr_size + phdr_size * uint32_t(segs.size()) + 15) & ~15u;
    std::vector<uint8_t> f(body_at + body.size(), 0);
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&f[at], &v, 2); };
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    const uint8_t ident[] = {0x7f, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* LE */, 1 /* version */};
    std::memcpy(f.data(), ident, sizeof ident);
    put16(16, 2);  // ET_EXEC
    put16(18, 8);  // EM_MIPS
    put32(20, 1);
    put32(24, entry);
    put32(28, ehdr_size);  // program headers right behind
    put16(40, ehdr_size);
    put16(42, phdr_size);
    put16(44, uint16_t(segs.size()));
    for (size_t i = 0; i < segs.size(); ++i) {
        const size_t ph = ehdr_size + phdr_size * i;
        put32(ph, 1);  // PT_LOAD
        put32(ph + 4, body_at + segs[i].offset);
        put32(ph + 8, segs[i].vaddr);
        put32(ph + 12, segs[i].vaddr);
        put32(ph + 16, segs[i].filesz);
        put32(ph + 20, segs[i].memsz);
        put32(ph + 24, 7);  // RWX
    }
    if (!body.empty())
        std::memcpy(&f[body_at], body.data(), body.size());
    return f;
}

}  // namespace corvane::test

// ELF32 little-endian MIPS executables made field by field, for inputs that
// no linker writes: many, overlapping or oversized loadable segments.
#pragma once

#include <elf.h>

#include <bit>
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
    constexpr uint32_t ehdr_size = sizeof(Elf32_Ehdr), phdr_size = sizeof(Elf32_Phdr);
    const uint32_t body_at = (ehdr_size + phdr_size * uint32_t(segs.size()) + 15) & ~15u;
    std::vector<uint8_t> f(body_at + body.size(), 0);
    // Records in the host's byte order, which is the file's: little-endian.
    static_assert(std::endian::native == std::endian::little);
    Elf32_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS32;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = EM_MIPS;
    eh.e_version = EV_CURRENT;
    eh.e_entry = entry;
    eh.e_phoff = ehdr_size;  // program headers right behind
    eh.e_ehsize = ehdr_size;
    eh.e_phentsize = phdr_size;
    eh.e_phnum = uint16_t(segs.size());
    std::memcpy(f.data(), &eh, sizeof eh);
    for (size_t i = 0; i < segs.size(); ++i) {
        Elf32_Phdr ph{};
        ph.p_type = PT_LOAD;
        ph.p_offset = body_at + segs[i].offset;
        ph.p_vaddr = segs[i].vaddr;
        ph.p_paddr = segs[i].vaddr;
        ph.p_filesz = segs[i].filesz;
        ph.p_memsz = segs[i].memsz;
        ph.p_flags = PF_R | PF_W | PF_X;
        std::memcpy(&f[ehdr_size + phdr_size * i], &ph, sizeof ph);
    }
    if (!body.empty())
        std::memcpy(&f[body_at], body.data(), body.size());
    return f;
}

}  // namespace corvane::test

#include "tests/board/elf_file.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <stdexcept>

#include "tests/support/files.h"

namespace corvane::test {

namespace {

// The <elf.h> record at off; ELF32 little-endian on a little-endian host.
template <class T>
T record(const Bytes& f, size_t off)
{
    static_assert(std::endian::native == std::endian::little);
    if (off + sizeof(T) > f.size())
        throw std::runtime_error("ELF truncated");
    T v;
    std::memcpy(&v, f.data() + off, sizeof v);
    return v;
}

}  // namespace

ElfFile ElfFile::read(const std::string& path)
{
    const Bytes f = read_file(path);
    if (f.size() < sizeof(Elf32_Ehdr) || std::memcmp(f.data(), ELFMAG, SELFMAG) != 0 ||
        f[EI_CLASS] != ELFCLASS32 || f[EI_DATA] != ELFDATA2LSB)
        throw std::runtime_error(path + ": not an ELF32 little-endian file");

    ElfFile elf;
    const auto eh = record<Elf32_Ehdr>(f, 0);
    elf.entry = eh.e_entry;

    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const auto ph = record<Elf32_Phdr>(f, eh.e_phoff + size_t(i) * eh.e_phentsize);
        if (ph.p_type != PT_LOAD)
            continue;
        if (size_t(ph.p_offset) + ph.p_filesz > f.size())
            throw std::runtime_error(path + ": segment past the file end");
        ElfSegment seg;
        seg.vaddr = ph.p_vaddr;
        seg.bytes.assign(f.begin() + ph.p_offset, f.begin() + ph.p_offset + ph.p_filesz);
        seg.bytes.resize(ph.p_memsz, 0);
        elf.segments.push_back(std::move(seg));
    }

    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const auto sh = record<Elf32_Shdr>(f, eh.e_shoff + size_t(i) * eh.e_shentsize);
        if (sh.sh_type != SHT_SYMTAB)
            continue;
        const auto strs = record<Elf32_Shdr>(f, eh.e_shoff + size_t(sh.sh_link) * eh.e_shentsize);
        for (uint32_t s = 0; sh.sh_entsize && s + sh.sh_entsize <= sh.sh_size; s += sh.sh_entsize) {
            const auto sym = record<Elf32_Sym>(f, sh.sh_offset + s);
            if (sym.st_name == 0 || size_t(strs.sh_offset) + sym.st_name >= f.size())
                continue;
            const char* p = reinterpret_cast<const char*>(f.data() + strs.sh_offset + sym.st_name);
            elf.symbols[p] = sym.st_value;
        }
    }
    return elf;
}

uint32_t ElfFile::symbol(const std::string& name) const
{
    auto it = symbols.find(name);
    if (it == symbols.end())
        throw std::out_of_range("no symbol " + name);
    return it->second;
}

}  // namespace corvane::test

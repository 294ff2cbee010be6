#include "tests/board/elf_file.h"

#include <cstring>
#include <stdexcept>

#include "tests/support/files.h"

namespace corvane::test {

namespace {

uint32_t get32(const Bytes& f, size_t off)
{
    if (off + 4 > f.size())
        throw std::runtime_error("ELF truncated");
    return f[off] | f[off + 1] << 8 | f[off + 2] << 16 | uint32_t(f[off + 3]) << 24;
}

uint16_t get16(const Bytes& f, size_t off)
{
    if (off + 2 > f.size())
        throw std::runtime_error("ELF truncated");
    return uint16_t(f[off] | f[off + 1] << 8);
}

constexpr uint32_t PT_LOAD = 1;
constexpr uint32_t SHT_SYMTAB = 2;

}  // namespace

ElfFile ElfFile::read(const std::string& path)
{
    const Bytes f = read_file(path);
    if (f.size() < 52 || std::memcmp(f.data(),
                                     "\x7f"
                                     "ELF\x01\x01",
                                     6) != 0)
        throw std::runtime_error(path + ": not an ELF32 little-endian file");

    ElfFile elf;
    elf.entry = get32(f, 24);
    const uint32_t phoff = get32(f, 28), shoff = get32(f, 32);
    const uint16_t phentsize = get16(f, 42), phnum = get16(f, 44);
    const uint16_t shentsize = get16(f, 46), shnum = get16(f, 48);

    for (unsigned i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t(i) * phentsize;
        if (get32(f, ph) != PT_LOAD)
            continue;
        const uint32_t offset = get32(f, ph + 4), vaddr = get32(f, ph + 8);
        const uint32_t filesz = get32(f, ph + 16), memsz = get32(f, ph + 20);
        if (size_t(offset) + filesz > f.size())
            throw std::runtime_error(path + ": segment past the file end");
        ElfSegment seg;
        seg.vaddr = vaddr;
        seg.bytes.assign(f.begin() + offset, f.begin() + offset + filesz);
        seg.bytes.resize(memsz, 0);
        elf.segments.push_back(std::move(seg));
    }

    for (unsigned i = 0; i < shnum; ++i) {
        const size_t sh = shoff + size_t(i) * shentsize;
        if (get32(f, sh + 4) != SHT_SYMTAB)
            continue;
        const uint32_t offset = get32(f, sh + 16), size = get32(f, sh + 20);
        const uint32_t link = get32(f, sh + 24), entsize = get32(f, sh + 36);
        const uint32_t stroff = get32(f, shoff + size_t(link) * shentsize + 16);
        for (uint32_t s = 0; entsize && s + entsize <= size; s += entsize) {
            const uint32_t name = get32(f, offset + s);
            if (name == 0 || size_t(stroff) + name >= f.size())
                continue;
            const char* p = reinterpret_cast<const char*>(f.data() + stroff + name);
            elf.symbols[p] = get32(f, offset + s + 4);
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

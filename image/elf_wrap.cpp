// The executable around the raw image, field by field: ELF header, one
// loadable segment at load_address, the image as .text at file offset
// 0x1000, then .symtab, .strtab, .shstrtab and five section headers.
#include <elf.h>

#include <cstring>

#include "image/image_parts.h"

namespace corvane::image {

namespace {

constexpr uint32_t ehdr_size = sizeof(Elf32_Ehdr), phdr_size = sizeof(Elf32_Phdr),
                   shdr_size = sizeof(Elf32_Shdr), sym_size = sizeof(Elf32_Sym);
// The segment starts a page into the file, aligned to a page.
constexpr uint32_t page_size = 0x1000, text_offset = page_size;
// The section headers in file order, behind the null one at index 0.
constexpr uint16_t shn_text = 1, shn_symtab = 2, shn_strtab = 3, shn_shstrtab = 4, shnum = 5;

// String tables; the offsets below index into them.
constexpr char strtab[] =
    "\0startup\0_binary_loader_bin_size\0_binary_loader_bin_start\0_binary_loader_bin_end";
constexpr uint32_t str_startup = 1, str_size = 9, str_start = 33, str_end = 58;
constexpr char shstrtab[] = "\0.symtab\0.strtab\0.shstrtab\0.text";
constexpr uint32_t sh_symtab = 1, sh_strtab = 9, sh_shstrtab = 17, sh_text = 27;
// Both tables end with the NUL the literal adds.
static_assert(sizeof strtab == 81 && sizeof shstrtab == 33);

constexpr uint32_t align4(uint32_t v) { return (v + 3) & ~3u; }

struct Writer {
    Bytes& b;
    size_t at;
    Writer& u8(uint8_t v)
    {
        b[at++] = v;
        return *this;
    }
    Writer& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Writer& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
};

}  // namespace

Bytes wrap_executable(const Bytes& image)
{
    const uint32_t len = uint32_t(image.size());
    const uint32_t symtab_off = align4(text_offset + len);
    const uint32_t symtab_len = 6 * sym_size;
    const uint32_t strtab_off = symtab_off + symtab_len;
    const uint32_t shstrtab_off = strtab_off + sizeof strtab;
    const uint32_t shoff = align4(shstrtab_off + sizeof shstrtab);
    Bytes f(shoff + shnum * shdr_size, 0);

    Writer w{f, 0};
    w.u8(ELFMAG0).u8(ELFMAG1).u8(ELFMAG2).u8(ELFMAG3);
    w.u8(ELFCLASS32).u8(ELFDATA2LSB).u8(EV_CURRENT);
    w.at = EI_NIDENT;
    w.u16(ET_EXEC)
        .u16(EM_MIPS)
        .u32(EV_CURRENT)
        .u32(load_address)
        .u32(ehdr_size)
        .u32(shoff)
        .u32(0 /* flags */)
        .u16(ehdr_size)
        .u16(phdr_size)
        .u16(1)
        .u16(shdr_size)
        .u16(shnum)
        .u16(shn_shstrtab);

    w.u32(PT_LOAD)
        .u32(text_offset)
        .u32(load_address)
        .u32(load_address)
        .u32(len)
        .u32(len)
        .u32(PF_R | PF_X)
        .u32(page_size);

    std::memcpy(f.data() + text_offset, image.data(), len);

    w.at = symtab_off + sym_size;  // entry 0 stays zero
    auto sym = [&](uint32_t name, uint32_t value, uint8_t info, uint16_t shndx) {
        w.u32(name).u32(value).u32(0).u8(info).u8(0).u16(shndx);
    };
    const uint8_t global = ELF32_ST_INFO(STB_GLOBAL, STT_NOTYPE);
    sym(0, load_address, ELF32_ST_INFO(STB_LOCAL, STT_SECTION), shn_text);
    sym(str_startup, load_address, global, shn_text);
    sym(str_size, len, global, SHN_ABS);
    sym(str_start, load_address, global, shn_text);
    sym(str_end, load_address + len, global, shn_text);
    std::memcpy(f.data() + strtab_off, strtab, sizeof strtab);
    std::memcpy(f.data() + shstrtab_off, shstrtab, sizeof shstrtab);

    w.at = shoff + shdr_size;  // header 0 stays zero
    auto shdr = [&](uint32_t name, uint32_t type, uint32_t flags, uint32_t addr, uint32_t off,
                    uint32_t size, uint32_t link, uint32_t info, uint32_t align, uint32_t entsize) {
        w.u32(name)
            .u32(type)
            .u32(flags)
            .u32(addr)
            .u32(off)
            .u32(size)
            .u32(link)
            .u32(info)
            .u32(align)
            .u32(entsize);
    };
    shdr(sh_text, SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, load_address, text_offset, len, 0, 0, 1,
         0);
    // One local symbol (the section's) comes before the globals.
    shdr(sh_symtab, SHT_SYMTAB, 0, 0, symtab_off, symtab_len, shn_strtab, 2, 4, sym_size);
    shdr(sh_strtab, SHT_STRTAB, 0, 0, strtab_off, sizeof strtab, 0, 0, 1, 0);
    shdr(sh_shstrtab, SHT_STRTAB, 0, 0, shstrtab_off, sizeof shstrtab, 0, 0, 1, 0);
    return f;
}

}  // namespace corvane::image

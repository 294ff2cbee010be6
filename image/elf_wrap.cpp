// The executable around the raw image, field by field: ELF header, one
// loadable segment at load_address, the image as .text at file offset
// 0x1000, then .symtab, .strtab, .shstrtab and five section headers.
#include <cstring>

#include "image/image_parts.h"

namespace corvane::image {

namespace {

constexpr uint32_t ehdr_size = 52, phdr_size = 32, shdr_size = 40, sym_size = 16;
constexpr uint32_t text_offset = 0x1000;
constexpr uint16_t shn_abs = 0xFFF1;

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
    Bytes f(shoff + 5 * shdr_size, 0);

    Writer w{f, 0};
    w.u8(0x7f).u8('E').u8('L').u8('F');
    w.u8(1 /* ELFCLASS32 */).u8(1 /* ELFDATA2LSB */).u8(1 /* EV_CURRENT */);
    w.at = 16;
    w.u16(2 /* ET_EXEC */)
        .u16(8 /* EM_MIPS */)
        .u32(1)
        .u32(load_address)
        .u32(ehdr_size)
        .u32(shoff)
        .u32(0 /* flags */)
        .u16(ehdr_size)
        .u16(phdr_size)
        .u16(1)
        .u16(shdr_size)
        .u16(5)
        .u16(4);

    w.u32(1 /* PT_LOAD */)
        .u32(text_offset)
        .u32(load_address)
        .u32(load_address)
        .u32(len)
        .u32(len)
        .u32(5 /* R+X */)
        .u32(0x1000);

    std::memcpy(f.data() + text_offset, image.data(), len);

    w.at = symtab_off + sym_size;  // entry 0 stays zero
    auto sym = [&](uint32_t name, uint32_t value, uint8_t info, uint16_t shndx) {
        w.u32(name).u32(value).u32(0).u8(info).u8(0).u16(shndx);
    };
    sym(0, load_address, 0x03 /* LOCAL SECTION */, 1);
    sym(str_startup, load_address, 0x10 /* GLOBAL NOTYPE */, 1);
    sym(str_size, len, 0x10, shn_abs);
    sym(str_start, load_address, 0x10, 1);
    sym(str_end, load_address + len, 0x10, 1);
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
    shdr(sh_text, 1 /* PROGBITS */, 6 /* ALLOC|EXECINSTR */, load_address, text_offset, len, 0, 0,
         1, 0);
    shdr(sh_symtab, 2 /* SYMTAB */, 0, 0, symtab_off, symtab_len, 3, 2, 4, sym_size);
    shdr(sh_strtab, 3 /* STRTAB */, 0, 0, strtab_off, sizeof strtab, 0, 0, 1, 0);
    shdr(sh_shstrtab, 3, 0, 0, shstrtab_off, sizeof shstrtab, 0, 0, 1, 0);
    return f;
}

}  // namespace corvane::image

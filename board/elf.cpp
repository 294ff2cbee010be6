#include "board/elf.h"

#include "board/board.h"
#include "board/strf.h"
#include "host/exit_status.h"
#include "host/file_read.h"

#include <cstring>

namespace corvane::board {

namespace {

constexpr uint32_t elf_header_size = 52, phdr_size = 32, shdr_size = 40, sym_size = 16;
constexpr uint16_t ET_EXEC = 2, EM_MIPS = 8;
constexpr uint32_t PT_LOAD = 1, SHT_SYMTAB = 2;
constexpr uint8_t STT_SECTION = 3, STT_FILE = 4, STB_LOCAL = 0;

class ElfFile {
public:
    ElfFile(const std::string& path, size_t max_size) : path_(path)
    {
        try {
            bytes_ = host::read_bounded(path, max_size);
        } catch (const host::ToolError& e) {
            throw LoadError(e.status(), e.what());
        }
        if (bytes_.size() > max_size)
            fail(strf("larger than %zu MiB: more than the board's RAM and %u MiB of headers",
                      max_size >> 20, max_headers_size >> 20));
        if (bytes_.size() < elf_header_size)
            fail(strf("truncated: %zu bytes, less than an ELF header", bytes_.size()));
        if (std::memcmp(bytes_.data(),
                        "\x7f"
                        "ELF",
                        4) != 0)
            fail("not an ELF file (bad magic)");
        if (bytes_[4] != 1)
            fail(strf("not a 32-bit ELF file (class %u)", bytes_[4]));
        if (bytes_[5] != 1)
            fail(strf("not little-endian (data encoding %u)", bytes_[5]));
        if (bytes_[6] != 1)
            fail(strf("unknown ELF version %u", bytes_[6]));
        if (u16(18) != EM_MIPS)
            fail(strf("not a MIPS file (machine %u)", u16(18)));
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw LoadError(host::exit_data, path_ + ": " + what);
    }

    uint16_t u16(size_t off) const { return get<uint16_t>(off); }
    uint32_t u32(size_t off) const { return get<uint32_t>(off); }
    size_t size() const { return bytes_.size(); }
    const uint8_t* at(size_t off) const { return bytes_.data() + off; }
    bool holds(uint64_t off, uint64_t len) const { return off + len <= bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    template <class T>
    T get(size_t off) const
    {
        T v;
        std::memcpy(&v, bytes_.data() + off, sizeof v);
        return v;
    }
    std::string path_;
    std::vector<uint8_t> bytes_;
};

}  // namespace

ElfExecutable read_executable(const std::string& path, size_t max_file_size)
{
    ElfFile f(path, max_file_size);
    if (f.u16(16) != ET_EXEC)
        f.fail(strf("not an executable (ELF type %u)", f.u16(16)));
    const uint32_t phoff = f.u32(28);
    const uint16_t phentsize = f.u16(42), phnum = f.u16(44);
    if (phnum && phentsize != phdr_size)
        f.fail(strf("program header entries of %u bytes", phentsize));
    if (!f.holds(phoff, uint64_t(phnum) * phdr_size))
        f.fail("truncated: program headers past the file's end");

    ElfExecutable exe;
    exe.entry = f.u32(24);
    for (unsigned i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t(i) * phdr_size;
        if (f.u32(ph) != PT_LOAD)
            continue;
        const uint32_t offset = f.u32(ph + 4), vaddr = f.u32(ph + 8);
        const uint32_t filesz = f.u32(ph + 16), memsz = f.u32(ph + 20);
        if (filesz > memsz)
            f.fail(strf("segment %u: file size 0x%x above its memory size 0x%x", i, filesz, memsz));
        if (!f.holds(offset, filesz))
            f.fail(strf("truncated: segment %u needs bytes up to 0x%llx, the file has 0x%zx", i,
                        static_cast<unsigned long long>(offset) + filesz, f.size()));
        if (memsz == 0)
            continue;
        exe.segments.push_back({i, vaddr, memsz, offset, filesz});
    }
    if (exe.segments.empty())
        f.fail("no loadable segment");
    exe.file = f.take();
    return exe;
}

std::map<std::string, uint32_t> read_symbols(const std::string& path, size_t max_file_size)
{
    ElfFile f(path, max_file_size);
    const uint32_t shoff = f.u32(32);
    const uint16_t shentsize = f.u16(46), shnum = f.u16(48);
    if (shnum && shentsize != shdr_size)
        f.fail(strf("section header entries of %u bytes", shentsize));
    if (!f.holds(shoff, uint64_t(shnum) * shdr_size))
        f.fail("truncated: section headers past the file's end");

    for (unsigned i = 0; i < shnum; ++i) {
        const size_t sh = shoff + size_t(i) * shdr_size;
        if (f.u32(sh + 4) != SHT_SYMTAB)
            continue;
        const uint32_t off = f.u32(sh + 16), size = f.u32(sh + 20), link = f.u32(sh + 24);
        if (link >= shnum)
            f.fail("symbol table without its string table");
        const size_t strsh = shoff + size_t(link) * shdr_size;
        const uint32_t stroff = f.u32(strsh + 16), strsize = f.u32(strsh + 20);
        if (!f.holds(off, size) || !f.holds(stroff, strsize))
            f.fail("truncated: symbol table past the file's end");

        std::map<std::string, uint32_t> syms, locals;
        for (uint32_t s = 0; s + sym_size <= size; s += sym_size) {
            const size_t e = off + s;
            const uint32_t name = f.u32(e), value = f.u32(e + 4);
            const uint8_t info = *f.at(e + 12);
            const uint8_t type = info & 0xf, bind = info >> 4;
            if (name == 0 || name >= strsize || type == STT_SECTION || type == STT_FILE)
                continue;
            const char* str = reinterpret_cast<const char*>(f.at(stroff + name));
            std::string n(str, strnlen(str, strsize - name));
            (bind == STB_LOCAL ? locals : syms).emplace(n, value);
        }
        syms.merge(locals);  // keeps the global where both exist
        return syms;
    }
    f.fail("no symbol table (.symtab)");
}

}  // namespace corvane::board

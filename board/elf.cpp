#include "board/elf.h"

#include "board/board.h"
#include "board/strf.h"
#include "host/exit_status.h"
#include "host/file_read.h"

#include <elf.h>

#include <bit>
#include <cstring>
#include <span>

namespace corvane::board {

namespace {

// ELF records are read as <elf.h> lays them out, in the host's byte order.
static_assert(std::endian::native == std::endian::little);

class ElfFile {
public:
    ElfFile(const std::string& path, size_t max_size) : path_(path)
    {
        // The ELF header is checked before anything behind it is read: a
        // device or a file of another kind costs its first 52 bytes.
        const host::HeadCheck elf_header{
            sizeof(Elf32_Ehdr), [&](std::span<const uint8_t> head) { check_header(head); }};
        try {
            bytes_ = host::read_bounded(path, max_size, elf_header);
        } catch (const LoadError&) {
            throw;
        } catch (const host::ToolError& e) {
            throw LoadError(e.status(), e.what());
        }
        if (bytes_.size() > max_size)
            fail(strf("larger than %zu MiB: more than the board's RAM and %u MiB of headers",
                      max_size >> 20, max_headers_size >> 20));
        header_ = record<Elf32_Ehdr>(0);
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw LoadError(host::exit_data, path_ + ": " + what);
    }

    // The identification and machine of an ELF32 little-endian MIPS file.
    void check_header(std::span<const uint8_t> head) const
    {
        if (head.size() < sizeof(Elf32_Ehdr))
            fail(strf("truncated: %zu bytes, less than an ELF header", head.size()));
        Elf32_Ehdr h;
        std::memcpy(&h, head.data(), sizeof h);
        const unsigned char* ident = h.e_ident;
        if (std::memcmp(ident, ELFMAG, SELFMAG) != 0)
            fail("not an ELF file (bad magic)");
        if (ident[EI_CLASS] != ELFCLASS32)
            fail(strf("not a 32-bit ELF file (class %u)", ident[EI_CLASS]));
        if (ident[EI_DATA] != ELFDATA2LSB)
            fail(strf("not little-endian (data encoding %u)", ident[EI_DATA]));
        if (ident[EI_VERSION] != EV_CURRENT)
            fail(strf("unknown ELF version %u", ident[EI_VERSION]));
        if (h.e_machine != EM_MIPS)
            fail(strf("not a MIPS file (machine %u)", h.e_machine));
    }

    // The <elf.h> record at off, which holds() has checked.
    template <class T>
    T record(size_t off) const
    {
        T v;
        std::memcpy(&v, bytes_.data() + off, sizeof v);
        return v;
    }
    const Elf32_Ehdr& header() const { return header_; }
    size_t size() const { return bytes_.size(); }
    const uint8_t* at(size_t off) const { return bytes_.data() + off; }
    bool holds(uint64_t off, uint64_t len) const { return off + len <= bytes_.size(); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::string path_;
    std::vector<uint8_t> bytes_;
    Elf32_Ehdr header_{};
};

}  // namespace

ElfExecutable read_executable(const std::string& path, size_t max_file_size)
{
    ElfFile f(path, max_file_size);
    const Elf32_Ehdr& eh = f.header();
    if (eh.e_type != ET_EXEC)
        f.fail(strf("not an executable (ELF type %u)", eh.e_type));
    if (eh.e_phnum && eh.e_phentsize != sizeof(Elf32_Phdr))
        f.fail(strf("program header entries of %u bytes", eh.e_phentsize));
    if (!f.holds(eh.e_phoff, uint64_t(eh.e_phnum) * sizeof(Elf32_Phdr)))
        f.fail("truncated: program headers past the file's end");

    ElfExecutable exe;
    exe.entry = eh.e_entry;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        const auto ph = f.record<Elf32_Phdr>(eh.e_phoff + size_t(i) * sizeof(Elf32_Phdr));
        if (ph.p_type != PT_LOAD)
            continue;
        if (ph.p_filesz > ph.p_memsz)
            f.fail(strf("segment %u: file size 0x%x above its memory size 0x%x", i, ph.p_filesz,
                        ph.p_memsz));
        if (!f.holds(ph.p_offset, ph.p_filesz))
            f.fail(strf("truncated: segment %u needs bytes up to 0x%llx, the file has 0x%zx", i,
                        static_cast<unsigned long long>(ph.p_offset) + ph.p_filesz, f.size()));
        if (ph.p_memsz == 0)
            continue;
        exe.segments.push_back({i, ph.p_vaddr, ph.p_memsz, ph.p_offset, ph.p_filesz});
    }
    if (exe.segments.empty())
        f.fail("no loadable segment");
    exe.file = f.take();
    return exe;
}

std::map<std::string, uint32_t> read_symbols(const std::string& path, size_t max_file_size)
{
    ElfFile f(path, max_file_size);
    const Elf32_Ehdr& eh = f.header();
    if (eh.e_shnum && eh.e_shentsize != sizeof(Elf32_Shdr))
        f.fail(strf("section header entries of %u bytes", eh.e_shentsize));
    if (!f.holds(eh.e_shoff, uint64_t(eh.e_shnum) * sizeof(Elf32_Shdr)))
        f.fail("truncated: section headers past the file's end");
    auto section = [&](size_t i) {
        return f.record<Elf32_Shdr>(eh.e_shoff + i * sizeof(Elf32_Shdr));
    };

    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const Elf32_Shdr sh = section(i);
        if (sh.sh_type != SHT_SYMTAB)
            continue;
        if (sh.sh_link >= eh.e_shnum)
            f.fail("symbol table without its string table");
        const Elf32_Shdr strs = section(sh.sh_link);
        if (!f.holds(sh.sh_offset, sh.sh_size) || !f.holds(strs.sh_offset, strs.sh_size))
            f.fail("truncated: symbol table past the file's end");

        std::map<std::string, uint32_t> syms, locals;
        for (uint32_t s = 0; s + sizeof(Elf32_Sym) <= sh.sh_size; s += sizeof(Elf32_Sym)) {
            const auto sym = f.record<Elf32_Sym>(sh.sh_offset + s);
            const uint8_t type = ELF32_ST_TYPE(sym.st_info);
            if (sym.st_name == 0 || sym.st_name >= strs.sh_size || type == STT_SECTION ||
                type == STT_FILE)
                continue;
            const char* str = reinterpret_cast<const char*>(f.at(strs.sh_offset + sym.st_name));
            std::string n(str, strnlen(str, strs.sh_size - sym.st_name));
            (ELF32_ST_BIND(sym.st_info) == STB_LOCAL ? locals : syms).emplace(n, sym.st_value);
        }
        syms.merge(locals);  // keeps the global where both exist
        return syms;
    }
    f.fail("no symbol table (.symtab)");
}

}  // namespace corvane::board

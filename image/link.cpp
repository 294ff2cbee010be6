// The link: the cross linker, run directly (no shell, a minimal
// environment, the emulation pinned) in a scratch directory, puts the
// payload behind the loader's code and texts; the linked ELF's .text is the
// raw image and its symbols give the layout.
#include <elf.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>

#include "code_and_texts.h"
#include "corvane/placement.h"
#include "host/exit_status.h"
#include "host/file_read.h"
#include "host/process.h"
#include "host/scratch_dir.h"
#include "host/tool_error.h"
#include "image/image_parts.h"

namespace corvane::image {

namespace fs = std::filesystem;
using host::ToolError;

namespace {

void write_scratch_file(const std::string& path, const Bytes& b)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    int err = fd < 0 ? errno : 0;
    for (size_t at = 0; !err && at < b.size();) {
        const ssize_t n = ::write(fd, b.data() + at, b.size() - at);
        if (n < 0 && errno != EINTR)
            err = errno;
        at += n > 0 ? size_t(n) : 0;
    }
    if (fd >= 0 && ::close(fd) != 0 && !err)
        err = errno;
    if (err)
        throw ToolError(host::exit_system, host::system_error_text(path, "cannot write", err));
}

// The linker's outputs: bounded, as a fault of the link never makes more
// than a little over the copy stretch.
std::string read_linker_output(const std::string& path)
{
    try {
        const Bytes b = host::read_bounded(path, 4 * size_t(kernel_room));
        return std::string(b.begin(), b.end());
    } catch (const ToolError& e) {
        throw ToolError(host::exit_internal, std::string("the linker's output: ") + e.what());
    }
}

uint32_t le32(const Bytes& b, size_t at) { return uint32_t(get_le(b.data() + at, 4)); }
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(get_le(b.data() + at, 2)); }

[[noreturn]] void not_as_expected(const char* what)
{
    throw ToolError(host::exit_internal,
                    std::string("the linked loader is not as expected: ") + what);
}

// Takes .text and the global symbols out of the linked ELF32 LE file.
void read_linked(const Bytes& elf, LinkOutput& out)
{
    if (elf.size() < sizeof(Elf32_Ehdr) || std::memcmp(elf.data(), ELFMAG, SELFMAG) != 0 ||
        elf[EI_CLASS] != ELFCLASS32 || elf[EI_DATA] != ELFDATA2LSB)
        not_as_expected("not a 32-bit little-endian ELF file");
    const uint32_t shoff = le32(elf, offsetof(Elf32_Ehdr, e_shoff));
    const uint16_t shentsize = le16(elf, offsetof(Elf32_Ehdr, e_shentsize));
    const uint16_t shnum = le16(elf, offsetof(Elf32_Ehdr, e_shnum));
    const uint16_t shstrndx = le16(elf, offsetof(Elf32_Ehdr, e_shstrndx));
    if (shentsize != sizeof(Elf32_Shdr) || shstrndx >= shnum ||
        shoff + uint64_t(shnum) * sizeof(Elf32_Shdr) > elf.size())
        not_as_expected("section header table out of bounds");
    struct Sh {
        uint32_t name, type, addr, off, size, link;
    };
    std::vector<Sh> sh(shnum);
    for (unsigned i = 0; i < shnum; ++i) {
        const size_t h = shoff + i * sizeof(Elf32_Shdr);
        auto field = [&](size_t at) { return le32(elf, h + at); };
        sh[i] = {field(offsetof(Elf32_Shdr, sh_name)), field(offsetof(Elf32_Shdr, sh_type)),
                 field(offsetof(Elf32_Shdr, sh_addr)), field(offsetof(Elf32_Shdr, sh_offset)),
                 field(offsetof(Elf32_Shdr, sh_size)), field(offsetof(Elf32_Shdr, sh_link))};
        if (sh[i].type != SHT_NOBITS && uint64_t(sh[i].off) + sh[i].size > elf.size())
            not_as_expected("section out of bounds");
    }
    auto str = [&](const Sh& tab, uint32_t at) -> std::string {
        if (at >= tab.size)
            return {};
        const char* p = reinterpret_cast<const char*>(elf.data()) + tab.off + at;
        return std::string(p, strnlen(p, tab.size - at));
    };
    const Sh* text = nullptr;
    const Sh* symtab = nullptr;
    for (const auto& s : sh) {
        if (str(sh[shstrndx], s.name) == ".text")
            text = &s;
        if (s.type == SHT_SYMTAB)
            symtab = &s;
    }
    if (!text || text->addr != link_address)
        not_as_expected(".text missing or not at link_address");
    if (!symtab || symtab->link >= shnum)
        not_as_expected("no symbol table");
    out.image.assign(elf.begin() + text->off, elf.begin() + text->off + text->size);
    // Entry 0 is the null symbol.
    for (uint32_t at = sizeof(Elf32_Sym); at + sizeof(Elf32_Sym) <= symtab->size;
         at += sizeof(Elf32_Sym)) {
        const size_t e = symtab->off + at;
        if (ELF32_ST_BIND(elf[e + offsetof(Elf32_Sym, st_info)]) == STB_GLOBAL)
            out.symbols[str(sh[symtab->link], le32(elf, e + offsetof(Elf32_Sym, st_name)))] =
                le32(elf, e + offsetof(Elf32_Sym, st_value));
    }
    for (const char* name : {"startup", "payload_start", "image_end", "loader_state", "stack_top"})
        if (!out.symbols.count(name))
            not_as_expected("a layout symbol is missing");
    if (out.symbols["image_end"] - link_address != out.image.size())
        not_as_expected("image_end does not close .text");
}

// What the link will place behind a payload of this length, refused where
// the length breaks the linker script's layout: the copy stretch or the
// stack's end. Worked out here before the link, so that the refusal names
// the input and the largest payload that fits; the script's ASSERTs check
// the same again.
image_placement planned_placement(size_t payload_len, const std::string& name)
{
    const image_placement p = place_image(loader_code_and_texts_bytes, payload_len);
    const std::string most = "; at most " +
                             byte_count(payload_room(loader_code_and_texts_bytes, loader_ram_end)) +
                             " of payload fit";
    const std::string payload = name + ": payload of " + byte_count(payload_len);
    if (p.loader_state - link_address > kernel_room)
        throw ToolError(host::exit_data, payload +
                                             " makes the copy stretch (loader_state - "
                                             "link_address) exceed " +
                                             hex32(kernel_room, true) + " bytes" + most);
    if (p.stack_top > loader_ram_end)
        throw ToolError(host::exit_data, payload + " puts the stack's end (stack_top) at " +
                                             hex32(p.stack_top) + ", beyond the board's RAM of " +
                                             std::to_string(CORVANE_LOADER_RAM_MIB) +
                                             " MiB, which ends at " + hex32(loader_ram_end) + most);
    return p;
}

// The linker script's ASSERTs that a payload's length can trip (copy
// stretch, stack end, header): planned_placement refuses such a payload
// first, so one of these means that the two disagree.
bool layout_assert_failed(const std::string& log)
{
    for (const char* what :
         {"copy stretch", "the stack ends beyond", "payload is shorter than its"})
        if (log.find(what) != std::string::npos)
            return true;
    return false;
}

}  // namespace

LinkOutput link_loader(const LinkParts& parts, const Bytes& payload, bool want_map,
                       const std::string& name)
{
    const image_placement planned = planned_placement(payload.size(), name);
    host::ScratchDir dir("corvane-image");
    write_scratch_file(dir.path() + "/payload.lzma", payload);
    // The linker runs inside the scratch directory: paths given relative to
    // ours are made absolute first.
    auto absolute = [](const std::string& p) { return fs::absolute(p).string(); };
    // The payload enters as a binary input file: its bytes become that file's
    // .data, which the linker script places behind the texts. The emulation
    // is named so that neither the linker's default nor GNUTARGET decides it.
    host::ProgramRun run;
    run.argv = {absolute(parts.ld),
                "-m",
                "elf32ltsmip",
                "-EL",
                "-T",
                absolute(parts.linker_script),
                "--orphan-handling=error",
                "-o",
                "loader.linked.elf"};
    if (want_map)
        run.argv.push_back("-Map=loader.map");
    run.argv.insert(run.argv.end(), {absolute(parts.loader_object), "--format=binary",
                                     "payload.lzma", "--format=default"});
    // Nothing of the caller's environment reaches the linker (GNUTARGET,
    // LD_LIBRARY_PATH, LD_PRELOAD, locale): messages in one language, a
    // fixed PATH for a linker that is a script.
    run.env = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    run.dir = dir.path();
    run.log = "ld.log";
    const int status = host::run_program(run);

    LinkOutput out;
    out.log = read_linker_output(dir.path() + "/ld.log");
    while (!out.log.empty() && out.log.back() == '\n')
        out.log.pop_back();
    // A message is one line, whatever the linker printed.
    std::string said = out.log;
    for (size_t at; (at = said.find('\n')) != std::string::npos;)
        said.replace(at, 1, "; ");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (layout_assert_failed(out.log))
            throw ToolError(host::exit_data, name + ": payload of " + byte_count(payload.size()) +
                                                 ": the link refuses its layout: " + said);
        std::string why = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status));
        throw ToolError(host::exit_internal, "the link failed (" + parts.ld + ", " + why + ")" +
                                                 (said.empty() ? "" : ": " + said));
    }
    const std::string elf = read_linker_output(dir.path() + "/loader.linked.elf");
    out.linked_elf.assign(elf.begin(), elf.end());
    if (want_map)
        out.map = read_linker_output(dir.path() + "/loader.map");
    read_linked(out.linked_elf, out);
    if (out.symbols["payload_start"] != planned.payload_start ||
        out.symbols["image_end"] != planned.image_end ||
        out.symbols["loader_state"] != planned.loader_state ||
        out.symbols["stack_top"] != planned.stack_top)
        not_as_expected("the layout is not the one worked out before the link");
    return out;
}

}  // namespace corvane::image

// The link: the cross linker, run directly (no shell) in a scratch
// directory, puts the payload behind the loader's code and texts; the
// linked ELF's .text is the raw image and its symbols give the layout.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/image_parts.h"

namespace corvane::image {

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& p, const Bytes& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(f.flush());
}

Bytes read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// The scratch directory lives only for one link.
struct ScratchDir {
    fs::path path;
    ScratchDir()
    {
        std::string t = (fs::temp_directory_path() / "corvane-image-XXXXXX").string();
        if (mkdtemp(t.data()))
            path = t;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
};

// Runs argv[0] with argv in dir, its output into log; returns its exit status
// or -1 when it could not be run.
int run_in(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& log)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || chdir(dir.c_str()) != 0)
            _exit(127);
        dup2(fd, 1);
        dup2(fd, 2);
        execvp(args[0], args.data());
        dprintf(2, "cannot run %s: %s\n", args[0], strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Takes .text and the global symbols out of the linked ELF32 LE file.
bool read_linked(const Bytes& elf, LinkOutput& out, std::string& err)
{
    auto bad = [&](const char* what) {
        err = std::string("the linked loader is not as expected: ") + what;
        return false;
    };
    if (elf.size() < 52 || std::memcmp(elf.data(), "\177ELF\1\1", 6) != 0)
        return bad("not a 32-bit little-endian ELF file");
    const uint32_t shoff = le32(elf, 32);
    const uint16_t shentsize = le16(elf, 46), shnum = le16(elf, 48), shstrndx = le16(elf, 50);
    if (shentsize != 40 || shstrndx >= shnum || shoff + uint64_t(shnum) * 40 > elf.size())
        return bad("section header table out of bounds");
    struct Sh {
        uint32_t name, type, addr, off, size, link;
    };
    std::vector<Sh> sh(shnum);
    for (unsigned i = 0; i < shnum; ++i) {
        size_t h = shoff + i * 40;
        sh[i] = {le32(elf, h),      le32(elf, h + 4),  le32(elf, h + 12),
                 le32(elf, h + 16), le32(elf, h + 20), le32(elf, h + 24)};
        if (sh[i].type != 8 /* NOBITS */ && uint64_t(sh[i].off) + sh[i].size > elf.size())
            return bad("section out of bounds");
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
        if (s.type == 2 /* SYMTAB */)
            symtab = &s;
    }
    if (!text || text->addr != link_address)
        return bad(".text missing or not at link_address");
    if (!symtab || symtab->link >= shnum)
        return bad("no symbol table");
    out.image.assign(elf.begin() + text->off, elf.begin() + text->off + text->size);
    for (uint32_t at = 16; at + 16 <= symtab->size; at += 16) {
        size_t e = symtab->off + at;
        if ((elf[e + 12] >> 4) == 1 /* GLOBAL */)
            out.symbols[str(sh[symtab->link], le32(elf, e))] = le32(elf, e + 4);
    }
    for (const char* name : {"startup", "payload_start", "image_end", "loader_state", "stack_top"})
        if (!out.symbols.count(name))
            return bad("a layout symbol is missing");
    if (out.symbols["image_end"] - link_address != out.image.size())
        return bad("image_end does not close .text");
    return true;
}

}  // namespace

bool link_loader(const std::string& ld, const std::string& loader_object,
                 const std::string& linker_script, const Bytes& payload, bool want_map,
                 LinkOutput& out, std::string& err)
{
    ScratchDir dir;
    if (dir.path.empty()) {
        err = std::string("cannot create a scratch directory: ") + strerror(errno);
        return false;
    }
    if (!write_file(dir.path / "payload.lzma", payload)) {
        err = "cannot write the payload into " + dir.path.string();
        return false;
    }
    // The linker runs inside the scratch directory: paths given relative to
    // ours are made absolute first (a bare tool name is looked up on PATH).
    auto absolute = [](const std::string& p) { return fs::absolute(p).string(); };
    const std::string tool = ld.find('/') == std::string::npos ? ld : absolute(ld);
    // The payload enters as a binary input file: its bytes become that file's
    // .data, which the linker script places behind the texts.
    std::vector<std::string> argv = {tool,
                                     "-EL",
                                     "-T",
                                     absolute(linker_script),
                                     "--orphan-handling=error",
                                     "-o",
                                     "loader.linked.elf"};
    if (want_map)
        argv.push_back("-Map=loader.map");
    argv.insert(argv.end(),
                {absolute(loader_object), "--format=binary", "payload.lzma", "--format=default"});
    const fs::path log = dir.path / "ld.log";
    int status = run_in(dir.path, argv, log);
    Bytes log_bytes = read_file(log);
    out.log.assign(log_bytes.begin(), log_bytes.end());
    if (status != 0) {
        err = "the link failed";
        if (status < 0)
            err += ": cannot run " + ld;
        if (!out.log.empty())
            err += ":\n" + out.log;
        return false;
    }
    out.linked_elf = read_file(dir.path / "loader.linked.elf");
    if (want_map) {
        Bytes m = read_file(dir.path / "loader.map");
        out.map.assign(m.begin(), m.end());
    }
    return read_linked(out.linked_elf, out, err);
}

}  // namespace corvane::image

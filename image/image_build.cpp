// build_image: the four steps (compress or check the payload, link, raw
// image, executable) and the outputs, which appear all together or not at
// all: each is written to a temporary file beside its destination and
// renamed into place once every step has succeeded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/image_parts.h"

#ifndef CORVANE_CROSS_LD
#define CORVANE_CROSS_LD "mipsel-linux-gnu-ld"
#endif
#ifndef CORVANE_LOADER_OBJECT
#define CORVANE_LOADER_OBJECT "loader.o"
#endif
#ifndef CORVANE_LINKER_SCRIPT
#define CORVANE_LINKER_SCRIPT "loader.ld"
#endif

namespace corvane::image {

namespace fs = std::filesystem;

namespace {

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%08" PRIx32, v);
    return b;
}

bool read_input(const std::string& path, Bytes& out, std::string& err)
{
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        err = path + ": cannot read: is a directory";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(f), {});
    if (f.bad()) {
        err = path + ": cannot read: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Output files written beside their destinations, renamed at commit;
// whatever is not committed is removed.
class Outputs {
public:
    ~Outputs()
    {
        for (const auto& o : files_)
            ::unlink(o.temp.c_str());
    }
    bool add(const std::string& dest, const void* data, size_t len, std::string& err)
    {
        fs::path d(dest);
        fs::path dir = d.parent_path().empty() ? fs::path(".") : d.parent_path();
        std::string temp = (dir / ("." + d.filename().string() + ".XXXXXX")).string();
        int fd = mkstemp(temp.data());
        if (fd < 0) {
            err = dest + ": cannot write: " + std::strerror(errno);
            return false;
        }
        files_.push_back({temp, dest});
        const auto* p = static_cast<const uint8_t*>(data);
        bool ok = fchmod(fd, 0644) == 0;
        while (ok && len > 0) {
            ssize_t n = ::write(fd, p, len);
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            p += n > 0 ? n : 0;
            len -= n > 0 ? size_t(n) : 0;
        }
        int saved = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok)
            err = dest + ": cannot write: " + std::strerror(saved);
        return ok;
    }
    // Renames every output into place; when one rename fails, the outputs
    // already renamed are removed again, so no partial set is left behind.
    bool commit(std::string& err)
    {
        for (size_t i = 0; i < files_.size(); ++i) {
            File& o = files_[i];
            if (std::rename(o.temp.c_str(), o.dest.c_str()) != 0) {
                err = o.dest + ": cannot write: " + std::strerror(errno);
                for (size_t j = 0; j < i; ++j)
                    std::remove(files_[j].dest.c_str());
                return false;
            }
            o.temp.clear();
        }
        return true;
    }

private:
    struct File {
        std::string temp, dest;
    };
    std::vector<File> files_;
};

BuildResult fail(BuildResult r, std::string error)
{
    r.ok = false;
    r.error = std::move(error);
    return r;
}

}  // namespace

BuildResult build_image(const BuildOptions& opts)
{
    BuildResult r;
    if (opts.kernel.has_value() == opts.payload.has_value())
        return fail(r, "give either a kernel or a ready stream (--payload), not both or neither");
    if (opts.out_elf.empty())
        return fail(r, "no output executable given (-o)");

    // Step 1: the payload.
    Bytes payload;
    std::string err;
    const std::string& input = opts.kernel ? *opts.kernel : *opts.payload;
    if (!read_input(input, payload, err))
        return fail(r, err);
    if (opts.kernel) {
        Bytes kernel = std::move(payload);
        if (kernel.empty())
            return fail(r, input + ": the kernel is empty");
        if (kernel.size() > kernel_room)
            return fail(r, input + ": kernel of " + std::to_string(kernel.size()) +
                               " bytes exceeds the 0x01FFF000 (" + std::to_string(kernel_room) +
                               ") bytes between the kernel load address and link_address");
        if (!lzma_compress(kernel, opts.lzma, payload, err))
            return fail(r, input + ": " + err);
        // The image build's own stream passes the same check as a ready one.
        StreamCheck c = check_stream(payload);
        if (!c.ok || c.kernel_size != kernel.size())
            return fail(r, input +
                               ": the compressed stream does not decode to the kernel: " + c.error);
        r.layout.kernel_size = c.kernel_size;
    } else if (opts.unchecked) {
        if (payload.size() < lzma::header_bytes)
            return fail(r, input + ": stream of " + std::to_string(payload.size()) +
                               " bytes is shorter than the 13-byte .lzma header");
        r.warnings.push_back(input + ": embedded unchecked: the image may not be valid");
    } else {
        StreamCheck c = check_stream(payload);
        if (!c.ok)
            return fail(r, input + ": " + c.error);
        if (c.size_rewritten)
            r.warnings.push_back(input + ": header recorded no size; the true size " +
                                 std::to_string(c.kernel_size) + " was written into it");
        r.layout.kernel_size = c.kernel_size;
    }

    // Step 2: the link.
    LinkOutput link;
    if (!link_loader(opts.ld.empty() ? CORVANE_CROSS_LD : opts.ld,
                     opts.loader_object.empty() ? CORVANE_LOADER_OBJECT : opts.loader_object,
                     opts.linker_script.empty() ? CORVANE_LINKER_SCRIPT : opts.linker_script,
                     payload, opts.out_map.has_value(), link, err)) {
        if (err.find("copy stretch") != std::string::npos)
            err = "payload of " + std::to_string(payload.size()) +
                  " bytes makes the copy stretch (loader_state - link_address) exceed 0x01FFF000 "
                  "bytes; " +
                  err;
        return fail(r, input + ": " + err);
    }
    if (!link.log.empty())
        r.warnings.push_back("linker: " + link.log);

    Layout& l = r.layout;
    l.payload_size = uint32_t(payload.size());
    l.payload_start = link.symbols["payload_start"];
    l.image_end = link.symbols["image_end"];
    l.loader_state = link.symbols["loader_state"];
    l.stack_top = link.symbols["stack_top"];
    const uint32_t props = payload[lzma::props_offset];
    l.workspace_end = l.stack_top;
    if (props < lzma::props_limit)
        l.workspace_end += lzma::workspace_bytes(lzma::props_lc(props), lzma::props_lp(props));
    l.room_below_link = link_address - (load_address + (l.loader_state - link_address));
    const uint32_t ram_mib = opts.ram_mib.value_or(CORVANE_LOADER_RAM_MIB);
    const uint64_t ram_end = uint64_t(KSEG0_BASE) + (uint64_t(ram_mib) << 20);
    if (!opts.unchecked && l.workspace_end > ram_end)
        return fail(r, input + ": the probability workspace would end at " + hex(l.workspace_end) +
                           ", beyond the board's RAM of " + std::to_string(ram_mib) +
                           " MiB, which ends at " + hex(uint32_t(ram_end)));

    // Steps 3 and 4: the raw image and the executable.
    Bytes elf = wrap_executable(link.image);
    Outputs out;
    if (!out.add(opts.out_elf, elf.data(), elf.size(), err) ||
        (opts.out_bin && !out.add(*opts.out_bin, link.image.data(), link.image.size(), err)) ||
        (opts.out_map && !out.add(*opts.out_map, link.map.data(), link.map.size(), err)) ||
        (opts.out_linked &&
         !out.add(*opts.out_linked, link.linked_elf.data(), link.linked_elf.size(), err)) ||
        !out.commit(err))
        return fail(r, err);
    r.ok = true;
    return r;
}

std::string summary(const BuildResult& r)
{
    const Layout& l = r.layout;
    char b[1024];
    std::string ratio = "-";
    if (l.kernel_size) {
        char q[32];
        std::snprintf(q, sizeof q, "%.1f%%", 100.0 * l.payload_size / l.kernel_size);
        ratio = q;
    }
    std::snprintf(b, sizeof b,
                  "kernel         %" PRIu32 " bytes\n"
                  "payload        %" PRIu32 " bytes (%s of the kernel)\n"
                  "payload_start  0x%08" PRIx32 "\n"
                  "image_end      0x%08" PRIx32 "\n"
                  "loader_state   0x%08" PRIx32 "\n"
                  "stack_top      0x%08" PRIx32 "\n"
                  "workspace end  0x%08" PRIx32 "\n"
                  "room below link_address: 0x%08" PRIx32 " bytes above the load copy, 0x%08" PRIx32
                  " above the decoded kernel\n",
                  l.kernel_size, l.payload_size, ratio.c_str(), l.payload_start, l.image_end,
                  l.loader_state, l.stack_top, l.workspace_end, l.room_below_link,
                  kernel_room - l.kernel_size);
    return b;
}

}  // namespace corvane::image

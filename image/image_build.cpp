// build_image: the checks of the command's paths, the four steps (compress
// or check the payload, link, raw image, executable) and the outputs, which
// appear all together or not at all (host::OutputSet).
#include <cinttypes>
#include <cstdio>

#include "host/exit_status.h"
#include "host/file_identity.h"
#include "host/file_read.h"
#include "host/output_set.h"
#include "host/tool_error.h"
#include "image/image_parts.h"

// The cross linker and the loader's parts, as the build found and made them
// (CORVANE_CROSS_LD, CORVANE_LOADER_OBJECT and CORVANE_LINKER_SCRIPT, defined
// by image/CMakeLists.txt); no environment variable changes them at run time.

namespace corvane::image {

using host::ToolError;

namespace {

// A path of the command and what it is, for messages.
struct NamedPath {
    std::string what;  // "the kernel", "-o", ...
    std::string path;
};

// No two paths may name one file: an output over an input would destroy it,
// two outputs over one file would leave only one of them.
void refuse_coinciding(const std::vector<NamedPath>& paths)
{
    for (size_t j = 1; j < paths.size(); ++j)
        for (size_t i = 0; i < j; ++i)
            if (host::same_file(paths[i].path, paths[j].path))
                throw ToolError(host::exit_usage, paths[j].what + " " + paths[j].path +
                                                      " names the same file as " + paths[i].what +
                                                      " " + paths[i].path);
}

void build(const BuildOptions& opts, BuildResult& r)
{
    if (opts.kernel.has_value() == opts.payload.has_value())
        throw ToolError(host::exit_usage,
                        "give either a kernel or a ready stream (--payload), not both or neither");
    if (opts.out_elf.empty())
        throw ToolError(host::exit_usage, "no output executable given (-o)");
    if (opts.kernel)
        check_lzma_settings(opts.lzma);
    const std::string& input = opts.kernel ? *opts.kernel : *opts.payload;

    // Every check of the paths comes before the first write.
    std::vector<NamedPath> paths = {{opts.kernel ? "the kernel" : "the stream", input},
                                    {"-o", opts.out_elf}};
    if (opts.out_bin)
        paths.push_back({"--bin", *opts.out_bin});
    if (opts.out_map)
        paths.push_back({"--map", *opts.out_map});
    if (opts.out_linked)
        paths.push_back({"--linked", *opts.out_linked});
    refuse_coinciding(paths);
    host::OutputSet out;
    std::vector<size_t> slots;
    for (size_t i = 1; i < paths.size(); ++i)
        slots.push_back(out.add(paths[i].path));

    // Step 1: the payload. Neither a kernel nor a stream can be larger than
    // the room below link_address, so nothing beyond it is read.
    Bytes payload = host::read_bounded(input, kernel_room);
    if (opts.kernel) {
        const Bytes kernel = std::move(payload);
        if (kernel.empty())
            throw ToolError(host::exit_data, input + ": the kernel is empty");
        if (kernel.size() > kernel_room)
            throw ToolError(host::exit_data,
                            input + ": the kernel is larger than the " + hex32(kernel_room, true) +
                                " (" + std::to_string(kernel_room) +
                                ") bytes between the kernel load address and link_address");
        payload = lzma_compress(kernel, opts.lzma);
        // The image build's own stream passes the same check as a ready one;
        // failing it is a fault of the build, not of the kernel.
        StreamCheck c;
        try {
            c = check_stream(payload, input + ": the compressed stream");
        } catch (const ToolError& e) {
            throw ToolError(host::exit_internal, e.what());
        }
        if (c.kernel_size != kernel.size())
            throw ToolError(host::exit_internal,
                            input + ": the compressed stream does not decode to the kernel");
        r.layout.kernel_size = c.kernel_size;
    } else if (payload.size() > kernel_room) {
        throw ToolError(host::exit_data, input + ": the stream is larger than the " +
                                             hex32(kernel_room, true) + " (" +
                                             std::to_string(kernel_room) +
                                             ") bytes the copy stretch can hold");
    } else if (opts.unchecked) {
        check_stream_header(payload, input);
        r.warnings.push_back(input + ": embedded unchecked: the image may not be valid");
    } else {
        const StreamCheck c = check_stream(payload, input);
        if (c.size_rewritten)
            r.warnings.push_back(input + ": header recorded no size; the true size " +
                                 std::to_string(c.kernel_size) + " was written into it");
        r.layout.kernel_size = c.kernel_size;
    }

    // Step 2: the link.
    const LinkParts parts = {
        opts.ld.empty() ? CORVANE_CROSS_LD : opts.ld,
        opts.loader_object.empty() ? CORVANE_LOADER_OBJECT : opts.loader_object,
        opts.linker_script.empty() ? CORVANE_LINKER_SCRIPT : opts.linker_script};
    LinkOutput link = link_loader(parts, payload, opts.out_map.has_value(), input);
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
        throw ToolError(host::exit_data,
                        input + ": the probability workspace would end at " +
                            hex32(l.workspace_end) + ", beyond the board's RAM of " +
                            std::to_string(ram_mib) + " MiB, which ends at " + hex32(ram_end));

    // Steps 3 and 4: the raw image and the executable.
    const Bytes elf = wrap_executable(link.image);
    size_t next = 0;
    out.write(slots[next++], elf.data(), elf.size());
    if (opts.out_bin)
        out.write(slots[next++], link.image.data(), link.image.size());
    if (opts.out_map)
        out.write(slots[next++], link.map.data(), link.map.size());
    if (opts.out_linked)
        out.write(slots[next++], link.linked_elf.data(), link.linked_elf.size());
    out.commit();
}

}  // namespace

BuildResult build_image(const BuildOptions& opts)
{
    BuildResult r;
    try {
        build(opts, r);
        r.ok = true;
    } catch (const ToolError& e) {
        r.ok = false;
        r.status = e.status();
        r.error = e.what();
    }
    return r;
}

std::string summary(const BuildResult& r)
{
    const Layout& l = r.layout;
    char b[1024];
    std::string ratio = "-";
    const std::string kernel = byte_count(l.kernel_size), payload = byte_count(l.payload_size);
    if (l.kernel_size) {
        char q[32];
        std::snprintf(q, sizeof q, "%.1f%%", 100.0 * l.payload_size / l.kernel_size);
        ratio = q;
    }
    std::snprintf(b, sizeof b,
                  "kernel         %s\n"
                  "payload        %s (%s of the kernel)\n"
                  "payload_start  0x%08" PRIx32 "\n"
                  "image_end      0x%08" PRIx32 "\n"
                  "loader_state   0x%08" PRIx32 "\n"
                  "stack_top      0x%08" PRIx32 "\n"
                  "workspace end  0x%08" PRIx32 "\n"
                  "room below link_address: 0x%08" PRIx32 " bytes above the load copy, 0x%08" PRIx32
                  " above the decoded kernel\n",
                  kernel.c_str(), payload.c_str(), ratio.c_str(), l.payload_start, l.image_end,
                  l.loader_state, l.stack_top, l.workspace_end, l.room_below_link,
                  kernel_room - l.kernel_size);
    return b;
}

}  // namespace corvane::image

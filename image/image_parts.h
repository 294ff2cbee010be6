// The image build's steps, one file each, as image_build.cpp strings them
// together. Each reports a failure as a message that names the file and
// the limit; none writes a final output file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corvane/layout.h"
#include "corvane/lzma_format.h"
#include "image/image_build.h"

namespace corvane::image {

using Bytes = std::vector<uint8_t>;

// The decoded size the .lzma header records.
uint64_t lzma_header_size_field(const Bytes& payload);

// compress.cpp: one .lzma stream with the true size in its header and no
// end marker. False (with err) only on a liblzma failure or bad settings.
bool lzma_compress(const Bytes& kernel, const LzmaSettings& s, Bytes& out, std::string& err);

// compress.cpp: decode a ready stream once. On success kernel_size is the
// true decoded size, and a header without a recorded size (all ones) has
// had it written in (size_rewritten).
struct StreamCheck {
    bool ok = false;
    std::string error;  // without the file name
    uint32_t kernel_size = 0;
    bool size_rewritten = false;
};
StreamCheck check_stream(Bytes& payload);

// link.cpp: link loader.o with the payload through loader.ld.
struct LinkOutput {
    Bytes image;                              // link_address .. image_end
    Bytes linked_elf;                         // the linker's output
    std::string map;                          // linker map, when asked for
    std::map<std::string, uint32_t> symbols;  // every global symbol's value
    std::string log;                          // what the linker printed
};
bool link_loader(const std::string& ld, const std::string& loader_object,
                 const std::string& linker_script, const Bytes& payload, bool want_map,
                 LinkOutput& out, std::string& err);

// elf_wrap.cpp: the one-segment executable around the raw image.
Bytes wrap_executable(const Bytes& image);

}  // namespace corvane::image

// The image build's steps, one file each, as image_build.cpp strings them
// together. Each reports a failure as a ToolError whose message names the
// file and the limit; none writes a final output file.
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

// Little-endian fields of width bytes, as the .lzma header and ELF32 LE
// files hold them.
inline void put_le(uint8_t* out, uint64_t v, uint32_t width)
{
    for (uint32_t i = 0; i < width; ++i)
        out[i] = uint8_t(v >> (8 * i));
}
inline uint64_t get_le(const uint8_t* in, uint32_t width)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < width; ++i)
        v |= uint64_t(in[i]) << (8 * i);
    return v;
}

// The decoded size the .lzma header records.
uint64_t lzma_header_size_field(const Bytes& payload);

// "1 byte", "2 bytes".
std::string byte_count(uint64_t n);
// "0x821e8780", eight hex digits at least; upper case for the fixed
// limits the messages and the README name ("0x01FFF000").
std::string hex32(uint64_t v, bool upper = false);

// compress.cpp: refuses settings liblzma's encoder cannot use, naming the
// values (ToolError, exit_usage).
void check_lzma_settings(const LzmaSettings& s);

// compress.cpp: one .lzma stream with the true size in its header and no
// end marker. Throws ToolError (exit_system when liblzma runs out of
// memory, exit_internal for any other liblzma failure).
Bytes lzma_compress(const Bytes& kernel, const LzmaSettings& s);

// compress.cpp: refuses a stream shorter than its header (ToolError,
// exit_data, beginning with name).
void check_stream_header(const Bytes& payload, const std::string& name);

// compress.cpp: decode a ready stream once. kernel_size is the true decoded
// size, and a header without a recorded size (all ones) has had it written
// in (size_rewritten). A stream the image cannot hold throws ToolError
// (exit_data) with a message that begins with name.
struct StreamCheck {
    uint32_t kernel_size = 0;
    bool size_rewritten = false;
};
StreamCheck check_stream(Bytes& payload, const std::string& name);

// link.cpp: link loader.o with the payload through loader.ld.
struct LinkOutput {
    Bytes image;                              // link_address .. image_end
    Bytes linked_elf;                         // the linker's output
    std::string map;                          // linker map, when asked for
    std::map<std::string, uint32_t> symbols;  // every global symbol's value
    std::string log;                          // what the linker printed
};
struct LinkParts {
    std::string ld;             // the cross linker
    std::string loader_object;  // relocatable loader.o
    std::string linker_script;  // preprocessed loader.ld
};
// Throws ToolError: exit_data (beginning with name) when the payload makes
// the copy stretch too long or the stack end beyond RAM (before the link), exit_system when there
// is no scratch directory or the linker cannot be started, exit_internal when the link fails
// otherwise or its output is not as expected.
LinkOutput link_loader(const LinkParts& parts, const Bytes& payload, bool want_map,
                       const std::string& name);

// elf_wrap.cpp: the one-segment executable around the raw image.
Bytes wrap_executable(const Bytes& image);

}  // namespace corvane::image

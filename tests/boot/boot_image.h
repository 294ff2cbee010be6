// Images for the end-to-end boot tests: a raw kernel through the normal
// image build, or a ready stream embedded as it is (unchecked), so that
// headers a valid image never holds can be booted too.
#pragma once
#include <filesystem>
#include <string>

#include "image/image_build.h"
#include "tests/decode/lzma_streams.h"

namespace corvane::boot_test {

using decode::testing::Bytes;

Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& b);

// The demo kernel the target build makes (examples/demo-kernel).
Bytes demo_kernel();

// An executable built by the image build, with its linked ELF for symbols.
struct Image {
    std::filesystem::path elf, linked;
    image::Layout layout;
};

Image build(const std::string& name, const Bytes& bytes, bool is_payload);

}  // namespace corvane::boot_test

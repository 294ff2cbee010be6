// Loader images for the tests that run them: the image build (the library
// behind corvane-image) around a raw kernel or a ready stream, into a
// scratch directory that goes with the image.
#pragma once

#include <filesystem>

#include "image/image_build.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"

namespace corvane::test {

struct TestImage {
    ScratchDir dir;
    fs::path elf;     // the executable the boot firmware loads
    fs::path bin;     // the raw image, from link_address to image_end
    fs::path linked;  // the linked ELF, for the symbols
    image::Layout layout;
};

// Both throw std::runtime_error with the build's message when it refuses.
TestImage image_with_kernel(const Bytes& kernel);
// The stream is embedded unchecked, byte for byte, so that streams a valid
// image never holds can be run too.
TestImage image_with_payload(const Bytes& payload);

}  // namespace corvane::test

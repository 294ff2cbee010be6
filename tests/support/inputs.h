// What the tests compress and boot: data of several kinds, all of it the
// same from run to run on one build host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tests/support/bytes.h"

namespace corvane::test {

Bytes text_data(size_t size);  // the system's licence texts, repeated
Bytes random_data(size_t size, uint32_t seed);
Bytes mips_code(size_t size);  // the mipsel libraries, from the first one

// A stand-in for a full-size kernel: 0x400 zero bytes, then the mipsel
// libraries (libc6-mipsel-cross, libstdc++6-mipsel-cross and the gcc
// run-time libraries beside them) in file-name order, from the first again
// after the last, cut to 7,634,164 bytes (or size). The repeat lies 6.8 MB
// back, beyond a 2 MiB dictionary, so it compresses like fresh code. Its
// bytes, and so the figures measured on it, follow the versions of those
// libraries on the build host.
inline constexpr size_t real_code_kernel_size = 7634164;
Bytes real_code_kernel(size_t size = real_code_kernel_size);

// A kernel-like input made in a moment: 0x400 zero bytes, then words of a
// cheap generator mixed with runs, so that it compresses like code, not
// like noise.
Bytes test_kernel(size_t size, uint32_t seed = 1);

// The demo kernel the target build makes (examples/demo-kernel).
Bytes demo_kernel();

}  // namespace corvane::test

// libFuzzer target over the host decoder: the input is a whole payload
// (header and LZMA data), the output room 1 MiB in a heap block of exactly
// that size, so that AddressSanitizer reports any write past it, and a read
// past the input (libFuzzer hands the input over in a block of its size).
// Beyond that the decoder must write nothing at or past out_pos: the room
// keeps its fill there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corvane/lzma_format.h"
#include "decode/host_decode.h"

namespace {

constexpr size_t kRoom = 1u << 20;
constexpr uint8_t kFill = 0xA5;
constexpr size_t kHeaderBytes = corvane::lzma::header_bytes;

uint8_t* filled_block()
{
    auto* p = static_cast<uint8_t*>(std::malloc(kRoom));
    std::memset(p, kFill, kRoom);
    return p;
}

void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_decode: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeaderBytes)
        return 0;  // every payload holds its header
    static uint8_t* const out = filled_block();
    static const uint8_t* const fill = filled_block();  // what the room holds between runs
    auto r = corvane::decode::host_decode(data, size, out, kRoom);

    check(r.out_pos <= std::min<size_t>(r.kernel_size, kRoom),
          "out_pos beyond kernel_size or room");
    check(r.props_valid || (r.out_pos == 0 && !r.ok), "output from invalid properties");
    check(r.input_read <= size - kHeaderBytes, "read past the input");
    check(r.payload_cursor_offset == kHeaderBytes && r.payload_remaining == size - kHeaderBytes,
          "payload words not as the header read left them");
    check(std::memcmp(out + r.out_pos, fill, kRoom - r.out_pos) == 0, "write at or beyond out_pos");

    std::memset(out, kFill, r.out_pos);
    return 0;
}

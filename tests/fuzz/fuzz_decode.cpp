// libFuzzer target over the host decoder; the input is a whole payload
// (header and LZMA data). Two properties:
//   - The decoder stays within its output room: the room is 1 MiB in a heap
//     block of exactly that size, so that AddressSanitizer reports any
//     write past it (and any read past the input, which libFuzzer hands
//     over in a block of its size), and everything at or past out_pos
//     still holds its fill afterwards.
//   - Whatever liblzma's .lzma decoder decodes to its end (it takes
//     lc + lp <= 4 only) within 16 MiB, room enough for long runs of
//     matches, the host decoder decodes too, to the same bytes: at a
//     stream's end the loader may be the more lenient of the two, never
//     the stricter.
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corvane/lzma_format.h"
#include "decode/host_decode.h"

namespace corvane::test {
namespace {

using decode::host_decode;
using decode::host_decode_result;

constexpr size_t fill_room = 1u << 20;
constexpr size_t oracle_room = 16u << 20;
constexpr uint8_t fill = 0xA5;
constexpr size_t header_bytes = lzma::header_bytes;

uint8_t* block(size_t size, uint8_t value)
{
    auto* p = static_cast<uint8_t*>(std::malloc(size));
    std::memset(p, value, size);
    return p;
}

void check(bool ok, const char* what)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_decode: %s\n", what);
    std::abort();
}

// liblzma's decoding of the payload into out, when it reaches the stream's
// end with fewer than oracle_room bytes; otherwise none (-1). liblzma is
// given a dictionary of that size, whatever the header says: the loader
// keeps no dictionary of its own (a match may reach back to the output's
// first byte), so a smaller one could only make liblzma the stricter. The
// stream stays open from run to run, so that the dictionary is allocated
// once.
long long oracle_decode(const uint8_t* data, size_t size, uint8_t* out)
{
    using namespace lzma;
    static lzma_stream strm = LZMA_STREAM_INIT;
    static std::vector<uint8_t> payload;
    payload.assign(data, data + size);
    for (uint32_t i = 0; i < dict_size_bytes; ++i)
        payload[dict_size_offset + i] = static_cast<uint8_t>(oracle_room >> (8 * i));
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        return -1;
    strm.next_in = payload.data();
    strm.avail_in = payload.size();
    strm.next_out = out;
    strm.avail_out = oracle_room;
    const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
    if (ret != LZMA_STREAM_END || strm.total_out >= oracle_room)
        return -1;
    return static_cast<long long>(strm.total_out);
}

int test_one_input(const uint8_t* data, size_t size)
{
    if (size < header_bytes)
        return 0;  // every payload holds its header
    static uint8_t* const out = block(fill_room, fill);
    static const uint8_t* const fill_copy = block(fill_room, fill);  // what out holds between runs
    static uint8_t* const reference = block(oracle_room, 0);
    static uint8_t* const long_out = block(oracle_room, 0);

    const host_decode_result r = host_decode(data, size, out, fill_room);
    check(r.out_pos <= std::min<size_t>(r.kernel_size, fill_room),
          "out_pos beyond kernel_size or room");
    check(r.props_valid || (r.out_pos == 0 && !r.ok), "output from invalid properties");
    check(r.input_read <= size - header_bytes, "read past the input");
    check(r.payload_cursor_offset == header_bytes && r.payload_remaining == size - header_bytes,
          "payload words not as the header read left them");
    check(std::memcmp(out + r.out_pos, fill_copy, fill_room - r.out_pos) == 0,
          "write at or beyond out_pos");

    const long long decoded = oracle_decode(data, size, reference);
    if (decoded >= 0) {
        // Output that did not fit the fill room is decoded again in a room
        // that holds it.
        const bool fits = size_t(decoded) < fill_room;
        const host_decode_result whole = fits ? r : host_decode(data, size, long_out, oracle_room);
        check(whole.ok, "liblzma decodes the stream to its end, the host decoder refuses it");
        check(whole.out_pos == uint64_t(decoded), "decoded length not liblzma's");
        check(std::memcmp(fits ? out : long_out, reference, whole.out_pos) == 0,
              "decoded bytes not liblzma's");
    }

    std::memset(out, fill, r.out_pos);
    return 0;
}

}  // namespace
}  // namespace corvane::test

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return corvane::test::test_one_input(data, size);
}

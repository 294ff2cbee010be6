// Compression of the kernel into the payload, and the check of a ready
// .lzma stream, both with liblzma.
#include <lzma.h>

#include <cstring>
#include <memory>

#include "image/image_parts.h"

namespace corvane::image {

namespace {

struct StreamGuard {
    lzma_stream s = LZMA_STREAM_INIT;
    ~StreamGuard() { lzma_end(&s); }
};

void put_le(Bytes& out, size_t at, uint64_t v, int width)
{
    for (int i = 0; i < width; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

const char* lzma_reason(lzma_ret r)
{
    switch (r) {
    case LZMA_DATA_ERROR: return "the LZMA data is damaged";
    case LZMA_BUF_ERROR: return "the stream ends before its last byte (truncated)";
    case LZMA_FORMAT_ERROR: return "the header is not that of an .lzma stream";
    case LZMA_OPTIONS_ERROR: return "the header's properties are not supported";
    case LZMA_MEM_ERROR: return "out of memory";
    default: return "liblzma failed";
    }
}

struct Decoded {
    lzma_ret ret = LZMA_PROG_ERROR;
    uint64_t size = 0;       // bytes decoded
    size_t trailing = 0;     // input bytes left after the stream's end
    bool over_room = false;  // stopped: more than kernel_room bytes came out
};

// Runs liblzma's .lzma decoder over the whole input, discarding the output;
// stops once the output passes kernel_room, so a small stream that expands
// without end costs no more than that.
Decoded decode_alone(const Bytes& in)
{
    Decoded d;
    StreamGuard g;
    d.ret = lzma_alone_decoder(&g.s, UINT64_MAX);
    if (d.ret != LZMA_OK)
        return d;
    static uint8_t sink[1 << 16];
    g.s.next_in = in.data();
    g.s.avail_in = in.size();
    do {
        g.s.next_out = sink;
        g.s.avail_out = sizeof sink;
        d.ret = lzma_code(&g.s, LZMA_FINISH);
    } while (d.ret == LZMA_OK && g.s.total_out <= kernel_room);
    d.over_room = g.s.total_out > kernel_room;
    d.size = g.s.total_out;
    d.trailing = g.s.avail_in;
    return d;
}

}  // namespace

uint64_t lzma_header_size_field(const Bytes& p)
{
    uint64_t v = 0;
    for (uint32_t i = 0; i < lzma::decoded_size_bytes; ++i)
        v |= uint64_t(p[lzma::decoded_size_offset + i]) << (8 * i);
    return v;
}

bool lzma_compress(const Bytes& kernel, const LzmaSettings& s, Bytes& out, std::string& err)
{
    // liblzma's encoder takes lc + lp up to 4 only, although the format
    // (and the loader) allow lc up to 8.
    if (s.lc > LZMA_LCLP_MAX || s.lp > LZMA_LCLP_MAX || s.lc + s.lp > LZMA_LCLP_MAX ||
        s.pb > LZMA_PB_MAX || s.dict < LZMA_DICT_SIZE_MIN ||
        s.dict > (uint32_t{1} << 30) + (uint32_t{1} << 29)) {
        err = "LZMA settings out of range (lc + lp at most 4, pb at most 4, dictionary 4 KiB to "
              "1.5 GiB)";
        return false;
    }
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT);
    opt.lc = s.lc;
    opt.lp = s.lp;
    opt.pb = s.pb;
    opt.dict_size = s.dict;
    // The size goes into the header, so the data ends without an end marker.
    opt.ext_flags = 0;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    StreamGuard g;
    lzma_ret r = lzma_raw_encoder(&g.s, filters);
    if (r != LZMA_OK) {
        err = std::string("cannot start the LZMA encoder: ") + lzma_reason(r);
        return false;
    }
    out.assign(lzma::header_bytes, 0);
    out[lzma::props_offset] = lzma::props_byte(s.lc, s.lp, s.pb);
    put_le(out, lzma::dict_size_offset, s.dict, lzma::dict_size_bytes);
    put_le(out, lzma::decoded_size_offset, kernel.size(), lzma::decoded_size_bytes);

    out.resize(lzma::header_bytes + kernel.size() + kernel.size() / 16 + (1 << 16));
    g.s.next_in = kernel.data();
    g.s.avail_in = kernel.size();
    g.s.next_out = out.data() + lzma::header_bytes;
    g.s.avail_out = out.size() - lzma::header_bytes;
    do {
        if (g.s.avail_out == 0) {
            size_t used = out.size();
            out.resize(used * 2);
            g.s.next_out = out.data() + used;
            g.s.avail_out = out.size() - used;
        }
        r = lzma_code(&g.s, LZMA_FINISH);
    } while (r == LZMA_OK);
    if (r != LZMA_STREAM_END) {
        err = std::string("compression failed: ") + lzma_reason(r);
        return false;
    }
    out.resize(lzma::header_bytes + g.s.total_out);
    return true;
}

StreamCheck check_stream(Bytes& payload)
{
    StreamCheck c;
    if (payload.size() < lzma::header_bytes) {
        c.error = "stream of " + std::to_string(payload.size()) +
                  " bytes is shorter than the 13-byte .lzma header";
        return c;
    }
    const uint8_t props = payload[lzma::props_offset];
    if (props >= lzma::props_limit) {
        c.error = "properties byte " + std::to_string(props) + " is invalid (must be below 225)";
        return c;
    }
    const unsigned lc = lzma::props_lc(props), lp = lzma::props_lp(props);
    if (lc + lp > LZMA_LCLP_MAX) {
        c.error = "properties lc " + std::to_string(lc) + " + lp " + std::to_string(lp) +
                  " exceed 4, the most liblzma decodes, so the stream cannot be checked"
                  " (--unchecked embeds it as it is)";
        return c;
    }
    const uint64_t recorded = lzma_header_size_field(payload);
    Decoded d = decode_alone(payload);
    if (d.over_room) {
        c.error = "decodes to more than the 0x01FFF000 bytes between the kernel load address and "
                  "link_address";
        return c;
    }
    if (d.ret == LZMA_STREAM_END && d.trailing != 0) {
        c.error = std::to_string(d.trailing) + " bytes follow the stream's end after the " +
                  std::to_string(d.size) +
                  " bytes its header records: the recorded size is not the true size, or bytes "
                  "trail the stream";
        return c;
    }
    if (d.ret != LZMA_STREAM_END && recorded != lzma::size_unknown) {
        // Tell a wrong recorded size from damage: decode as far as the data
        // goes, then once more with the size found; a clean end then shows
        // the stream is whole and only the header is wrong.
        Bytes probe = payload;
        put_le(probe, lzma::decoded_size_offset, uint64_t{1} << 62, lzma::decoded_size_bytes);
        Decoded open_end = decode_alone(probe);
        put_le(probe, lzma::decoded_size_offset, open_end.size, lzma::decoded_size_bytes);
        Decoded sized = decode_alone(probe);
        if (open_end.size != recorded && sized.ret == LZMA_STREAM_END && sized.trailing == 0) {
            c.error = "header records a decoded size of " + std::to_string(recorded) +
                      " bytes, but the stream decodes to " + std::to_string(open_end.size) +
                      " bytes: the recorded size is not the true size";
            return c;
        }
    }
    if (d.ret != LZMA_STREAM_END) {
        c.error = std::string("not one complete, undamaged .lzma stream: ") + lzma_reason(d.ret);
        return c;
    }
    if (d.size == 0) {
        c.error = "decodes to an empty kernel";
        return c;
    }
    if (recorded == lzma::size_unknown) {
        put_le(payload, lzma::decoded_size_offset, d.size, lzma::decoded_size_bytes);
        c.size_rewritten = true;
    }
    c.ok = true;
    c.kernel_size = uint32_t(d.size);
    return c;
}

}  // namespace corvane::image

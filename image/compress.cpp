// Compression of the kernel into the payload, and the check of a ready
// .lzma stream, both with liblzma.
#include <lzma.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/exit_status.h"
#include "host/tool_error.h"
#include "image/image_parts.h"

namespace corvane::image {

using host::ToolError;

namespace {

struct StreamGuard {
    lzma_stream s = LZMA_STREAM_INIT;
    ~StreamGuard() { lzma_end(&s); }
};

const char* lzma_reason(lzma_ret r)
{
    switch (r) {
    case LZMA_DATA_ERROR: return "the LZMA data is damaged";
    case LZMA_BUF_ERROR: return "the stream ends before its end";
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
// without end costs no more than that. liblzma allocates the dictionary the
// header names, but no match reaches further back than the output so far,
// which the check ends at kernel_room: the decoder gets a copy of the
// header with the dictionary capped there, then the data. The stream
// itself is not changed.
Decoded decode_alone(const Bytes& in)
{
    Decoded d;
    StreamGuard g;
    d.ret = lzma_alone_decoder(&g.s, UINT64_MAX);
    if (d.ret != LZMA_OK)
        return d;
    uint8_t header[lzma::header_bytes];
    std::memcpy(header, in.data(), sizeof header);
    uint8_t* dict = header + lzma::dict_size_offset;
    if (get_le(dict, lzma::dict_size_bytes) > kernel_room)
        put_le(dict, kernel_room, lzma::dict_size_bytes);

    // The header first, then the data: LZMA_FINISH only once the whole
    // input is given, as liblzma asks.
    static uint8_t sink[1 << 16];
    g.s.next_in = header;
    g.s.avail_in = sizeof header;
    bool data_given = false;
    do {
        if (g.s.avail_in == 0 && !data_given) {
            g.s.next_in = in.data() + sizeof header;
            g.s.avail_in = in.size() - sizeof header;
            data_given = true;
        }
        g.s.next_out = sink;
        g.s.avail_out = sizeof sink;
        d.ret = lzma_code(&g.s, data_given ? LZMA_FINISH : LZMA_RUN);
    } while (d.ret == LZMA_OK && g.s.total_out <= kernel_room);
    if (!data_given)
        g.s.avail_in += in.size() - sizeof header;  // the data, unread
    d.over_room = g.s.total_out > kernel_room;
    d.size = g.s.total_out;
    d.trailing = g.s.avail_in;
    return d;
}

}  // namespace

std::string byte_count(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string hex32(uint64_t v, bool upper)
{
    char b[24];
    std::snprintf(b, sizeof b, upper ? "0x%08" PRIX64 : "0x%08" PRIx64, v);
    return b;
}

uint64_t lzma_header_size_field(const Bytes& p)
{
    return get_le(p.data() + lzma::decoded_size_offset, lzma::decoded_size_bytes);
}

void check_lzma_settings(const LzmaSettings& s)
{
    // liblzma's encoder takes lc + lp up to 4 only, although the format
    // (and the loader) allow lc up to 8.
    constexpr uint32_t dict_max = (uint32_t{1} << 30) + (uint32_t{1} << 29);
    std::string wrong;
    auto add = [&](const std::string& what) { wrong += (wrong.empty() ? "" : "; ") + what; };
    const uint64_t lclp = uint64_t(s.lc) + s.lp;
    if (lclp > LZMA_LCLP_MAX)
        add("lc " + std::to_string(s.lc) + " + lp " + std::to_string(s.lp) + " is " +
            std::to_string(lclp) + ", more than " + std::to_string(LZMA_LCLP_MAX));
    if (s.pb > LZMA_PB_MAX)
        add("pb " + std::to_string(s.pb) + " is more than " + std::to_string(LZMA_PB_MAX));
    if (s.dict < LZMA_DICT_SIZE_MIN || s.dict > dict_max)
        add("dictionary " + byte_count(s.dict) + " is outside " +
            std::to_string(LZMA_DICT_SIZE_MIN) + " (" + std::to_string(LZMA_DICT_SIZE_MIN >> 10) +
            " KiB) to " + std::to_string(dict_max) + " (1.5 GiB)");
    if (!wrong.empty())
        throw ToolError(host::exit_usage, "LZMA settings out of range: " + wrong);
}

Bytes lzma_compress(const Bytes& kernel, const LzmaSettings& s)
{
    check_lzma_settings(s);
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT);
    opt.lc = s.lc;
    opt.lp = s.lp;
    opt.pb = s.pb;
    opt.dict_size = s.dict;
    // The size goes into the header, so the data ends without an end marker.
    opt.ext_flags = 0;
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

    auto failed = [](const char* step, lzma_ret r) {
        return ToolError(r == LZMA_MEM_ERROR ? host::exit_system : host::exit_internal,
                         std::string(step) + ": " + lzma_reason(r));
    };
    StreamGuard g;
    lzma_ret r = lzma_raw_encoder(&g.s, filters);
    if (r != LZMA_OK)
        throw failed("cannot start the LZMA encoder", r);
    Bytes out(lzma::header_bytes, 0);
    out[lzma::props_offset] = lzma::props_byte(s.lc, s.lp, s.pb);
    put_le(out.data() + lzma::dict_size_offset, s.dict, lzma::dict_size_bytes);
    put_le(out.data() + lzma::decoded_size_offset, kernel.size(), lzma::decoded_size_bytes);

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
    if (r != LZMA_STREAM_END)
        throw failed("compression failed", r);
    out.resize(lzma::header_bytes + g.s.total_out);
    return out;
}

void check_stream_header(const Bytes& payload, const std::string& name)
{
    if (payload.size() < lzma::header_bytes)
        throw ToolError(host::exit_data, name + ": stream of " + byte_count(payload.size()) +
                                             " is shorter than the " +
                                             std::to_string(lzma::header_bytes) +
                                             "-byte .lzma header");
}

StreamCheck check_stream(Bytes& payload, const std::string& name)
{
    auto refuse = [&](const std::string& why) {
        return ToolError(host::exit_data, name + ": " + why);
    };
    check_stream_header(payload, name);
    const uint8_t props = payload[lzma::props_offset];
    if (props >= lzma::props_limit)
        throw refuse("properties byte " + std::to_string(props) + " is invalid (must be below " +
                     std::to_string(lzma::props_limit) + ")");
    const unsigned lc = lzma::props_lc(props), lp = lzma::props_lp(props);
    if (lc + lp > LZMA_LCLP_MAX)
        throw refuse("properties lc " + std::to_string(lc) + " + lp " + std::to_string(lp) +
                     " exceed " + std::to_string(LZMA_LCLP_MAX) +
                     ", the most liblzma decodes, so the stream cannot be checked"
                     " (--unchecked embeds it as it is)");
    const uint64_t recorded = lzma_header_size_field(payload);
    const Decoded d = decode_alone(payload);
    if (d.ret == LZMA_MEM_ERROR)
        throw ToolError(host::exit_system, name + ": cannot check the stream: out of memory");
    if (d.over_room)
        throw refuse("decodes to more than the " + hex32(kernel_room, true) +
                     " bytes between the kernel load address and link_address");
    if (d.ret == LZMA_STREAM_END && d.trailing != 0)
        throw refuse(byte_count(d.trailing) + (d.trailing == 1 ? " follows" : " follow") +
                     " the stream's end after the " + byte_count(d.size) +
                     " its header records: the recorded size is too small, or bytes trail the "
                     "stream");
    // Input that runs out first tells only that: the stream may be cut
    // short, or the header may promise more than the data holds.
    if (d.ret == LZMA_BUF_ERROR && recorded != lzma::size_unknown)
        throw refuse("the stream ends before the " + byte_count(recorded) +
                     " its header records are decoded: it is cut short, or the recorded size is "
                     "too large");
    // liblzma checks, once the recorded size is out, that the data ends there.
    if (d.ret == LZMA_DATA_ERROR && d.size == recorded)
        throw refuse("the stream does not end after the " + byte_count(recorded) +
                     " its header records: the recorded size is too small, or the stream is "
                     "damaged");
    if (d.ret == LZMA_BUF_ERROR)
        throw refuse("the stream ends before its end marker (its header records no size): it is "
                     "cut short, or it has no end marker");
    if (d.ret != LZMA_STREAM_END)
        throw refuse(std::string("not one complete, undamaged .lzma stream: ") +
                     lzma_reason(d.ret));
    if (d.size == 0)
        throw refuse("decodes to an empty kernel");
    StreamCheck c;
    if (recorded == lzma::size_unknown) {
        put_le(payload.data() + lzma::decoded_size_offset, d.size, lzma::decoded_size_bytes);
        c.size_rewritten = true;
    }
    c.kernel_size = uint32_t(d.size);
    return c;
}

}  // namespace corvane::image

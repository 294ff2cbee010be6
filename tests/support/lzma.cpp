#include "tests/support/lzma.h"

#include <lzma.h>

#include <stdexcept>
#include <string>

#include "image/image_build.h"

namespace corvane::test {

namespace {

// Runs an encoder to its end, the output growing as needed.
Bytes encode(lzma_stream& strm, const Bytes& in)
{
    Bytes out(in.size() + in.size() / 2 + 4096);
    strm.next_in = in.data();
    strm.avail_in = in.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    for (;;) {
        const lzma_ret ret = lzma_code(&strm, LZMA_FINISH);
        if (ret == LZMA_STREAM_END)
            break;
        if (ret != LZMA_OK) {
            lzma_end(&strm);
            throw std::runtime_error("liblzma: encoder error " + std::to_string(ret));
        }
        if (strm.avail_out == 0) {
            const size_t done = out.size();
            out.resize(done * 2);
            strm.next_out = out.data() + done;
            strm.avail_out = out.size() - done;
        }
    }
    out.resize(strm.total_out);
    lzma_end(&strm);
    return out;
}

}  // namespace

StreamSettings image_settings()
{
    const image::LzmaSettings image;
    StreamSettings s;
    s.lc = image.lc;
    s.lp = image.lp;
    s.pb = image.pb;
    s.dict = image.dict;
    return s;
}

Bytes lzma_header(uint8_t props, uint32_t dict, uint64_t size)
{
    Bytes h{props};
    for (uint32_t i = 0; i < lzma::dict_size_bytes; ++i)
        h.push_back(uint8_t(dict >> (8 * i)));
    for (uint32_t i = 0; i < lzma::decoded_size_bytes; ++i)
        h.push_back(uint8_t(size >> (8 * i)));
    return h;
}

void set_header_size(Bytes& payload, uint64_t size)
{
    for (uint32_t i = 0; i < lzma::decoded_size_bytes; ++i)
        payload.at(lzma::decoded_size_offset + i) = uint8_t(size >> (8 * i));
}

Bytes liblzma_encode(const Bytes& data, const StreamSettings& s)
{
    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, s.preset))
        throw std::runtime_error("liblzma: bad preset");
    opt.lc = s.lc;
    opt.lp = s.lp;
    opt.pb = s.pb;
    opt.dict_size = s.dict;
    lzma_stream strm = LZMA_STREAM_INIT;
    if (!s.size_recorded) {
        if (lzma_alone_encoder(&strm, &opt) != LZMA_OK)
            throw std::runtime_error("liblzma: lzma_alone_encoder");
        return encode(strm, data);
    }
    opt.ext_flags = s.end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_set_ext_size(opt, data.size());
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK)
        throw std::runtime_error("liblzma: lzma_raw_encoder");
    Bytes payload = lzma_header(lzma::props_byte(s.lc, s.lp, s.pb), s.dict, data.size());
    const Bytes raw = encode(strm, data);
    payload.insert(payload.end(), raw.begin(), raw.end());
    return payload;
}

std::optional<Bytes> liblzma_decode(const Bytes& payload, size_t max_out, size_t* unread)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        throw std::runtime_error("liblzma: lzma_alone_decoder");
    // One byte more than allowed, so that a longer output shows.
    Bytes out(max_out + 1);
    strm.next_in = payload.data();
    strm.avail_in = payload.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    lzma_ret ret;
    do
        ret = lzma_code(&strm, LZMA_FINISH);
    while (ret == LZMA_OK);
    const size_t produced = strm.total_out;
    if (unread)
        *unread = strm.avail_in;
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END || produced > max_out)
        return std::nullopt;
    out.resize(produced);
    return out;
}

}  // namespace corvane::test

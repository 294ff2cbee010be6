#include "tests/decode/lzma_streams.h"

#include <lzma.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "corvane/lzma_format.h"

namespace corvane::decode::testing {

namespace {

// Serves encoders and decoders alike. It takes over an initialised stream and calls lzma_end on it
// both on success and on a coding error, so callers must not end it again.
Bytes run_coder(lzma_stream& strm, const uint8_t* in, size_t in_len)
{
    // Only a first guess, 5596 bytes for an input of 1000; decoding can need far more, and the
    // loop then doubles the buffer.
    Bytes out(in_len + in_len / 2 + 4096);
    strm.next_in = in;
    strm.avail_in = in_len;
    strm.next_out = out.data();
    strm.avail_out = out.size();
    for (;;) {
        // LZMA_FINISH fits because the whole input is supplied at once. Input that breaks off
        // early makes no more progress, and liblzma reports that as an error instead of LZMA_OK,
        // so the loop ends.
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
            // The resize may have moved the buffer, so the output pointer is set again, behind the
            // bytes already produced.
            strm.next_out = out.data() + done;
            strm.avail_out = out.size() - done;
        }
    }
    // Cuts off the unused tail; total_out counts across all growth steps.
    out.resize(strm.total_out);
    lzma_end(&strm);
    return out;
}

Bytes read_file(const std::filesystem::path& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Repeats the files' contents, in file-name order, up to size bytes.
Bytes files_up_to(std::vector<std::filesystem::path> files, size_t size, bool repeat)
{
    // Directory iteration has no fixed order, so without sorting the same files could give
    // different data.
    std::sort(files.begin(), files.end());
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const size_t before = out.size();
        for (const auto& f : files) {
            const Bytes b = read_file(f);
            out.insert(out.end(), b.begin(), b.begin() + std::min(b.size(), size - out.size()));
            if (out.size() == size)
                break;
        }
        // A full pass that added nothing would repeat for ever, as with an empty list or empty
        // files.
        if (out.size() == before)
            throw std::runtime_error("no data in the fixture files");
        if (!repeat && out.size() < size)
            throw std::runtime_error("fixture files hold fewer bytes than needed");
    }
    return out;
}

std::vector<std::filesystem::path> mipsel_libraries()
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator("/usr/mipsel-linux-gnu/lib")) {
        const std::string name = e.path().filename().string();
        if (name.find(".so") != std::string::npos && std::filesystem::is_regular_file(e.path()))
            files.push_back(e.path());
    }
    if (files.empty())
        throw std::runtime_error("no mipsel libraries in /usr/mipsel-linux-gnu/lib");
    return files;
}

}  // namespace

Bytes lzma_header(uint8_t props, uint32_t dict, uint64_t size)
{
    Bytes h{props};
    for (uint32_t i = 0; i < lzma::dict_size_bytes; ++i)
        h.push_back(uint8_t(dict >> (8 * i)));
    for (uint32_t i = 0; i < lzma::decoded_size_bytes; ++i)
        h.push_back(uint8_t(size >> (8 * i)));
    return h;
}

Bytes lzma_payload(const Bytes& data, const StreamSettings& s)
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
        return run_coder(strm, data.data(), data.size());
    }
    opt.ext_flags = s.end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_set_ext_size(opt, data.size());
    lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_raw_encoder(&strm, filters) != LZMA_OK)
        throw std::runtime_error("liblzma: lzma_raw_encoder");
    Bytes payload = lzma_header(lzma::props_byte(s.lc, s.lp, s.pb), s.dict, data.size());
    const Bytes raw = run_coder(strm, data.data(), data.size());
    payload.insert(payload.end(), raw.begin(), raw.end());
    return payload;
}

Bytes liblzma_decode(const Bytes& payload)
{
    lzma_stream strm = LZMA_STREAM_INIT;
    // The largest value means no memory limit, so a big dictionary size in the header is not
    // refused.
    if (lzma_alone_decoder(&strm, UINT64_MAX) != LZMA_OK)
        throw std::runtime_error("liblzma: lzma_alone_decoder");
    try {
        return run_coder(strm, payload.data(), payload.size());
    } catch (const std::runtime_error&) {
        // A damaged stream gives the same empty result as a stream of no data, so a caller can
        // tell them apart only if it expects some bytes.
        return {};
    }
}

Bytes text_data(size_t size)
{
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses"))
        if (std::filesystem::is_regular_file(e.path()))
            files.push_back(e.path());
    return files_up_to(files, size, true);
}

Bytes random_data(size_t size, uint32_t seed)
{
    Bytes out(size);
    // The seed changes only the low 32 bits, so the state cannot start at 0, a value from which
    // the shifts and xors would never leave.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = uint8_t(x >> 24);
    }
    return out;
}

Bytes mips_code(size_t size) { return files_up_to(mipsel_libraries(), size, false); }

Bytes real_code_kernel(size_t size)
{
    // Starts with 0x400 zero bytes, or fewer if size is smaller. In that case the code part has
    // length 0 and the result is all zeros.
    Bytes out(std::min<size_t>(size, 0x400), 0);
    const Bytes code = files_up_to(mipsel_libraries(), size - out.size(), true);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

}  // namespace corvane::decode::testing

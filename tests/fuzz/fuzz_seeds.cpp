// Writes the fuzz target's seed payloads into a folder and empties the
// corpus folder that a run fills: scripted streams of every packet kind and
// properties from the packet encoder, and liblzma streams of text, zeros,
// random bytes and MIPS code, with the size recorded and without.
// Usage: fuzz_seeds SEED_DIR CORPUS_DIR
#include <lzma.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "corvane/lzma_format.h"
#include "tests/packets/packet_encoder.h"

namespace fs = std::filesystem;
using namespace corvane::test;

namespace {

fs::path seed_dir;
int seeds = 0;

void write_seed(const Bytes& payload)
{
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02d.lzma", seeds++);
    std::ofstream(seed_dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(payload.data()),
               static_cast<std::streamsize>(payload.size()));
}

// liblzma's .lzma stream of data (size not recorded, end marker), and the
// same with the size put into the header.
void write_liblzma_seeds(const Bytes& data, unsigned lc, unsigned lp, unsigned pb)
{
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = 1u << 16;
    opt.lc = lc, opt.lp = lp, opt.pb = pb;
    lzma_stream strm = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&strm, &opt) != LZMA_OK)
        return;
    Bytes out(data.size() + data.size() / 2 + 1024);
    strm.next_in = data.data();
    strm.avail_in = data.size();
    strm.next_out = out.data();
    strm.avail_out = out.size();
    lzma_ret ret;
    do
        ret = lzma_code(&strm, LZMA_FINISH);
    while (ret == LZMA_OK);
    out.resize(strm.total_out);
    lzma_end(&strm);
    if (ret != LZMA_STREAM_END)
        return;
    write_seed(out);
    for (uint32_t i = 0; i < corvane::lzma::decoded_size_bytes; ++i)
        out[corvane::lzma::decoded_size_offset + i] =
            static_cast<uint8_t>(uint64_t{data.size()} >> (8 * i));
    write_seed(out);
}

Bytes file_head(const char* path, size_t n)
{
    Bytes b(n);
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    b.resize(static_cast<size_t>(f.gcount()));
    return b;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED_DIR CORPUS_DIR\n", argv[0]);
        return 2;
    }
    seed_dir = argv[1];
    fs::remove_all(seed_dir);
    fs::remove_all(argv[2]);
    fs::create_directories(seed_dir);
    fs::create_directories(argv[2]);

    // Workspaces of up to 2^8 literal coders keep a run short; larger ones
    // arise by mutation of the properties byte.
    const unsigned props[][3] = {{3, 0, 2}, {1, 2, 2}, {0, 0, 0}, {8, 0, 4}, {4, 4, 1}};
    for (uint32_t i = 0; i < 5; ++i) {
        StreamOptions o;
        o.lc = props[i][0], o.lp = props[i][1], o.pb = props[i][2];
        Script s = random_script(i, 200);
        Bytes model = encode_stream(s, o).model;
        o.size = model.size();
        write_seed(encode_stream(s, o).payload);  // ends by size
        s.push_back(end_marker());
        o.size = ~uint64_t{0};
        write_seed(encode_stream(s, o).payload);  // ends by its marker
    }

    std::string text;
    while (text.size() < 6000)
        text += "The loader decodes the kernel into place and starts it. ";
    Bytes random(3000);
    std::mt19937 rng(1);
    for (auto& b : random)
        b = static_cast<uint8_t>(rng());
    Bytes code = file_head("/usr/mipsel-linux-gnu/lib/libc.so.6", 8192);
    write_liblzma_seeds(Bytes(text.begin(), text.end()), 3, 0, 2);
    write_liblzma_seeds(Bytes(4096, 0), 0, 0, 0);
    write_liblzma_seeds(random, 0, 2, 2);
    if (!code.empty())
        write_liblzma_seeds(code, 1, 2, 2);
    // Long runs of matches: the random bytes over and over, 3 MiB in all,
    // more than the fuzz target's fill room holds.
    Bytes repeated;
    while (repeated.size() < (3u << 20))
        repeated.insert(repeated.end(), random.begin(), random.end());
    write_liblzma_seeds(repeated, 1, 2, 2);
    std::printf("%d seeds in %s\n", seeds, seed_dir.c_str());
    return 0;
}

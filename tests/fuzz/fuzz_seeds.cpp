// Writes the fuzz target's seed payloads into a folder and empties the
// corpus folder that a run fills: scripted streams of every packet kind and
// properties from the packet encoder, and liblzma streams of text, zeros,
// random bytes and MIPS code, with the size recorded and without.
// Usage: fuzz_seeds SEED_DIR CORPUS_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/packets/packet_encoder.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

fs::path seed_dir;
int seeds = 0;

void write_seed(const Bytes& payload)
{
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02d.lzma", seeds++);
    write_file(seed_dir / name, payload);
}

// liblzma's .lzma stream of data (size not recorded, end marker), and the
// same with the size put into the header.
void write_liblzma_seeds(const Bytes& data, unsigned lc, unsigned lp, unsigned pb)
{
    StreamSettings s;
    s.lc = lc, s.lp = lp, s.pb = pb;
    s.dict = 1u << 16;
    s.size_recorded = false;
    Bytes payload = liblzma_encode(data, s);
    write_seed(payload);
    set_header_size(payload, data.size());
    write_seed(payload);
}

// Writes every seed into dir; returns how many.
int write_seeds(const fs::path& dir)
{
    seed_dir = dir;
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

    const Bytes random = random_data(3000, 1);
    write_liblzma_seeds(text_data(6000), 3, 0, 2);
    write_liblzma_seeds(Bytes(4096, 0), 0, 0, 0);
    write_liblzma_seeds(random, 0, 2, 2);
    write_liblzma_seeds(mips_code(8192), 1, 2, 2);
    // Long runs of matches: the random bytes over and over, 3 MiB in all,
    // more than the fuzz target's fill room holds.
    Bytes repeated;
    while (repeated.size() < (3u << 20))
        repeated.insert(repeated.end(), random.begin(), random.end());
    write_liblzma_seeds(repeated, 1, 2, 2);
    return seeds;
}

}  // namespace
}  // namespace corvane::test

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SEED_DIR CORPUS_DIR\n", argv[0]);
        return 2;
    }
    fs::remove_all(argv[1]);
    fs::remove_all(argv[2]);
    fs::create_directories(argv[1]);
    fs::create_directories(argv[2]);
    std::printf("%d seeds in %s\n", corvane::test::write_seeds(argv[1]), argv[1]);
    return 0;
}

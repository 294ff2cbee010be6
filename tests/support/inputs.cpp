#include "tests/support/inputs.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace corvane::test {

namespace {

// The files' contents, in file-name order, up to size bytes.
Bytes files_up_to(std::vector<fs::path> files, size_t size, bool repeat)
{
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
        if (out.size() == before)
            throw std::runtime_error("no data in the input files");
        if (!repeat && out.size() < size)
            throw std::runtime_error("the input files hold fewer bytes than needed");
    }
    return out;
}

std::vector<fs::path> mipsel_libraries()
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator("/usr/mipsel-linux-gnu/lib")) {
        const std::string name = e.path().filename().string();
        if (name.find(".so") != std::string::npos && fs::is_regular_file(e.path()))
            files.push_back(e.path());
    }
    if (files.empty())
        throw std::runtime_error("no mipsel libraries in /usr/mipsel-linux-gnu/lib");
    return files;
}

}  // namespace

Bytes text_data(size_t size)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator("/usr/share/common-licenses"))
        if (fs::is_regular_file(e.path()))
            files.push_back(e.path());
    return files_up_to(files, size, true);
}

Bytes random_data(size_t size, uint32_t seed)
{
    Bytes out(size);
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
    Bytes out(std::min<size_t>(size, 0x400), 0);
    const Bytes code = files_up_to(mipsel_libraries(), size - out.size(), true);
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

Bytes test_kernel(size_t size, uint32_t seed)
{
    Bytes k(size, 0);
    uint32_t x = seed;
    for (size_t i = 0x400; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        k[i] = (x >> 24) % 3 ? uint8_t(x >> 16) : uint8_t(i >> 6);
    }
    return k;
}

Bytes demo_kernel()
{
    return read_file(fs::path(CORVANE_TARGET_DIR) / "examples/demo-kernel/demo-kernel.bin");
}

}  // namespace corvane::test

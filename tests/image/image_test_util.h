// Helpers shared by the image build's tests: a scratch directory, files,
// subprocesses without a shell, little-endian reads and test kernels.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/image_build.h"

namespace corvane::image::test {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes read_file(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void write_file(const fs::path& p, const Bytes& b)
{
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16 |
           uint32_t(b.at(at + 3)) << 24;
}
inline uint16_t le16(const Bytes& b, size_t at) { return uint16_t(b.at(at) | b.at(at + 1) << 8); }

// A kernel-like input: 0x400 zero bytes, then words of a cheap generator
// mixed with runs, so that it compresses like code, not like noise.
inline Bytes test_kernel(size_t size, uint32_t seed = 1)
{
    Bytes k(size, 0);
    uint32_t x = seed;
    for (size_t i = 0x400; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        k[i] = (x >> 24) % 3 ? uint8_t(x >> 16) : uint8_t(i >> 6);
    }
    return k;
}

// A fresh directory per test, removed afterwards.
class ScratchTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "image-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    // The files in dir, by name.
    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct Proc {
    int status = -1;
    std::string out, err;
};

// Runs argv directly (no shell) and collects its output.
inline Proc run(const std::vector<std::string>& argv, const fs::path& scratch)
{
    Proc r;
    fs::path out = scratch / ".run.out", err = scratch / ".run.err";
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes o = read_file(out), e = read_file(err);
    r.out.assign(o.begin(), o.end());
    r.err.assign(e.begin(), e.end());
    fs::remove(out);
    fs::remove(err);
    return r;
}

}  // namespace corvane::image::test

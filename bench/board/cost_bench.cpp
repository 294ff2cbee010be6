// What a run of corvane-board costs, whatever the program or the image
// does: peak memory over a loop that records something on every pass, at
// 10 M, 100 M and 1,000 M instructions (flat is the goal), and the load time
// of one image's bytes laid out behind one program header, behind many, and
// behind headers that overlap. Each run is a child process under an
// address-space limit; the figures are its peak resident set and wall time.
// A child's peak counts what it holds between fork and exec too: a copy of
// this process, which is why the images are written before any run and
// this process is small when it forks.
//
//   board_cost_bench [CORVANE_BOARD]   (default: build/bin/corvane-board)
#include "tests/board/crafted_elf.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::test::crafted_elf;
using corvane::test::CraftedSegment;

constexpr rlim_t address_space_limit = rlim_t(8) << 30;
constexpr double time_limit_s = 300;

struct Outcome {
    double seconds = 0;
    long peak_kib = 0;
    std::string ended;  // "exit N" or "signal N", then the first line of stderr
};

Outcome run(const std::string& tool, const std::vector<std::string>& args, const fs::path& err)
{
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);  // or the child's copy of the buffer is written too
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open("/dev/null", O_WRONLY), err_fd = creat(err.c_str(), 0644);
        if (out >= 0 && err_fd >= 0 && dup2(out, 1) >= 0 && dup2(err_fd, 2) >= 0)
            execv(tool.c_str(), argv.data());
        _exit(127);
    }
    Outcome o;
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, WNOHANG, &ru) == 0) {
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() >
            time_limit_s)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    o.peak_kib = ru.ru_maxrss;
    o.ended = WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                : "signal " + std::to_string(WTERMSIG(status));
    std::ifstream in(err);
    std::string line;
    if (std::getline(in, line))
        o.ended += ": " + line.substr(line.find(' ') + 1, 64);
    return o;
}

void print(const std::string& what, const Outcome& o)
{
    std::printf("  %-40s %10.1f %9.3f   %s\n", what.c_str(), o.peak_kib / 1024.0, o.seconds,
                o.ended.c_str());
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes)
{
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    // Inherited by every child.
    const rlimit as{address_space_limit, address_space_limit};
    setrlimit(RLIMIT_AS, &as);
    const std::string tool = argc > 1 ? argv[1] : std::string(CORVANE_BIN_DIR) + "/corvane-board";
    const fs::path dir =
        fs::temp_directory_path() / ("corvane-board-cost-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path err = dir / "stderr";
    std::printf("%s, address space limited to %llu GiB, %g s a run\n", tool.c_str(),
                static_cast<unsigned long long>(address_space_limit >> 30), time_limit_s);

    const std::string loop =
        std::string(CORVANE_TARGET_DIR) + "/tests/board/programs/bench_records.elf";
    std::printf("peak memory, bench_records: 2 CP0 writes, 2 cache operations and 1 flag every "
                "6 instructions\n  %-40s %10s %9s   %s\n",
                "instructions", "peak MiB", "seconds", "ended");
    for (const char* n : {"10000000", "100000000", "1000000000"})
        print(n, run(tool, {loop, "--max-insns", n}, err));

    // 64 MiB of segment bytes at 0x80001000, the entry at their start; no
    // instruction runs. Every image is written first and the bytes let go.
    constexpr uint32_t base = 0x80001000, total = 64u << 20;
    std::vector<std::pair<std::string, fs::path>> images;
    {
        std::vector<uint8_t> blob(total);
        for (size_t i = 0; i < blob.size(); ++i)
            blob[i] = uint8_t(i * 2654435761u >> 24);
        auto image = [&](const std::string& name, const std::vector<CraftedSegment>& segs,
                         size_t body) {
            const fs::path elf = dir / ("image" + std::to_string(images.size()) + ".elf");
            write_file(elf, crafted_elf(base, segs,
                                        std::vector<uint8_t>(blob.begin(), blob.begin() + body)));
            images.emplace_back(name, elf);
        };
        image("1 header of 64 MiB", {{0, base, total, total}}, total);
        std::vector<CraftedSegment> segs;
        constexpr uint32_t parts = 4096, part = total / parts;
        for (uint32_t i = 0; i < parts; ++i)
            segs.push_back({i * part, base + i * part, part, part});
        image(std::to_string(parts) + " headers, 16 KiB each, in a row", segs, total);
        constexpr uint32_t blob_size = 1u << 20;
        segs.assign(1000, {0, base, blob_size, blob_size});
        image("1000 headers over one 1 MiB blob", segs, blob_size);
        segs.assign(300, {0, 0x80000000, 0, 256u << 20});
        image("300 zero-fill headers of 256 MiB", segs, 0);
    }
    std::printf("load time, then --max-insns 0\n  %-40s %10s %9s   %s\n", "program headers",
                "peak MiB", "seconds", "ended");
    for (const auto& [name, elf] : images)
        print(name, run(tool, {elf.string(), "--max-insns", "0"}, err));
    fs::remove_all(dir);
    return 0;
}

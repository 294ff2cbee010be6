// Interpreter speed: runs the benchmark programs on the board model and
// prints simulated instructions per second.
//   board_bench [ALU_PASSES [MEM_PASSES]]
#include "board/board.h"
#include "tests/board/program_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using corvane::test::program_path;

// Runs a program with a0 = passes; false if it did not end halted.
bool measure(const char* name, uint32_t passes)
{
    corvane::board::Config cfg;
    cfg.args[0] = passes;
    cfg.max_insns = ~0ull;
    corvane::board::Board board(cfg);
    board.load_elf(program_path(name));
    const auto t0 = std::chrono::steady_clock::now();
    const corvane::board::RunResult r = board.boot();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (r.stop != corvane::board::Stop::halted) {
        std::fprintf(stderr, "%s: ended %s at 0x%08x%s%s\n", name,
                     corvane::board::stop_name(r.stop), r.pc, r.fault ? ": " : "",
                     r.fault ? r.fault->what.c_str() : "");
        return false;
    }
    std::printf("%-10s %12llu instructions in %7.3f s: %8.1f M instructions/s\n", name,
                static_cast<unsigned long long>(r.insns), s, r.insns / s / 1e6);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const uint32_t alu_passes = argc > 1 ? std::strtoul(argv[1], nullptr, 0) : 10'000'000;
    const uint32_t mem_passes = argc > 2 ? std::strtoul(argv[2], nullptr, 0) : 300;
    bool ok = measure("bench_alu", alu_passes);
    ok = measure("bench_mem", mem_passes) && ok;
    return ok ? 0 : 1;
}

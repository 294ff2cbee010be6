// Boots the full-size kernel (the demo kernel followed by real MIPS code,
// 7,634,164 bytes) on the board model and splits the instructions from the
// loader's entry to the kernel's first instruction into start-up, decoding,
// cache maintenance over the kernel, console output and the rest of the
// boot sequence; per kernel byte, per decoded bit (the host build counts the
// bits of the same stream) and the stack depth reached.
//
//   build/bin/boot_bench              the full-size test kernel
//   build/bin/boot_bench KERNEL.bin   a raw kernel of one's own, built for
//                                     0x80001000
#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/opcodes.h"
#include "corvane/layout.h"
#include "decode/host_decode.h"
#include "tests/support/image.h"
#include "tests/support/inputs.h"

namespace {

using namespace corvane;
using test::Bytes;

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2) {
        std::fprintf(stderr, "usage: boot_bench [KERNEL.bin]\n");
        return 64;
    }
    Bytes kernel;
    std::optional<test::TestImage> img;
    try {
        if (argc == 2) {
            kernel = test::read_file(argv[1]);
        } else {
            kernel = test::real_code_kernel();
            const Bytes demo = test::demo_kernel();
            std::copy(demo.begin(), demo.end(), kernel.begin());
        }
        img = test::image_with_kernel(kernel);
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "boot_bench: %s\n", e.what());
        return 1;
    }
    const Bytes raw = test::read_file(img->bin);
    const Bytes payload(raw.begin() + (img->layout.payload_start - link_address), raw.end());

    board::Board b;
    b.load_elf(img->elf.string());
    b.load_symbols(img->linked.string());
    const uint32_t code_end = b.symbol("payload_start");  // code, then the texts
    b.enable_profile(link_address, code_end);
    // The entry routine runs at the load address, outside the profile: its
    // share is everything before loader_run's first instruction.
    b.set_breakpoint(b.symbol("loader_run"));
    const board::RunResult at_run = b.boot();
    b.clear_breakpoints();
    const board::RunResult r = b.resume();
    img.reset();
    if (r.stop != board::Stop::kernel_entered) {
        std::fprintf(stderr, "boot_bench: the run ended as %s\n", board::stop_name(r.stop));
        return 1;
    }

    // Routines in link order; each runs up to the next one's start.
    const char* const routines[] = {"startup",           "loader_run",
                                    "loader_halt",       "uart_put_char",
                                    "console_write",     "lp_Print",
                                    "console_print",     "number_to_text",
                                    "payload_next_byte", "payload_read_header",
                                    "lzma_props_split",  "payload_decode"};
    struct Range {
        std::string name;
        uint32_t lo, hi;
    };
    std::vector<Range> ranges;
    for (const char* name : routines)
        ranges.push_back({name, b.symbol(name), 0});
    std::sort(ranges.begin(), ranges.end(),
              [](const Range& x, const Range& y) { return x.lo < y.lo; });
    for (size_t i = 0; i < ranges.size(); ++i)
        ranges[i].hi = i + 1 < ranges.size() ? ranges[i + 1].lo : code_end;

    const std::vector<uint64_t>& prof = b.profile();
    auto count = [&](uint32_t lo, uint32_t hi) {
        uint64_t n = 0;
        for (uint32_t pc = lo; pc < hi; pc += 4)
            n += prof[(pc - link_address) / 4];
        return n;
    };
    auto range = [&](const char* name) {
        for (const Range& x : ranges)
            if (x.name == name)
                return x;
        return Range{};
    };

    // The kernel's maintenance loop inside loader_run: its two cache
    // instructions, the loop branch and its delay slot.
    const Range run = range("loader_run");
    uint32_t loop = 0;
    for (uint32_t pc = run.lo; pc < run.hi && !loop; pc += 4)
        if (b.read32(pc) >> 26 == board::op_cache)
            loop = pc;
    const uint64_t maintenance = loop ? count(loop, loop + 16) : 0;

    const uint64_t startup = at_run.stop == board::Stop::breakpoint ? at_run.insns : 0;
    uint64_t console = 0, decode = 0;
    for (const char* name :
         {"uart_put_char", "console_write", "lp_Print", "console_print", "number_to_text"})
        console += count(range(name).lo, range(name).hi);
    for (const char* name :
         {"payload_next_byte", "payload_read_header", "lzma_props_split", "payload_decode"})
        decode += count(range(name).lo, range(name).hi);
    const uint64_t sequence = count(run.lo, run.hi) - maintenance;
    const uint64_t total = r.kernel->insns;

    std::vector<uint8_t> out(kernel.size());
    const decode::host_decode_result host =
        decode::host_decode(payload.data(), payload.size(), out.data(), out.size());
    const uint64_t bits = host.adaptive_bits + host.direct_bits;

    std::printf("kernel %zu bytes, payload %zu bytes; %llu adaptive + %llu direct bits\n",
                kernel.size(), payload.size(), (unsigned long long)host.adaptive_bits,
                (unsigned long long)host.direct_bits);
    std::printf("%-18s %14s %8s %12s %12s\n", "part", "instructions", "share", "per byte",
                "per bit");
    auto row = [&](const char* name, uint64_t n) {
        std::printf("%-18s %14llu %7.3f%% %12.4f %12.4f\n", name, (unsigned long long)n,
                    100.0 * double(n) / double(total), double(n) / double(kernel.size()),
                    double(n) / double(bits));
    };
    row("start-up", startup);
    row("decode", decode);
    row("cache maintenance", maintenance);
    row("console", console);
    row("boot sequence", sequence);
    row("total", total);
    std::printf("unaccounted        %14lld\n",
                (long long)total -
                    (long long)(startup + decode + maintenance + console + sequence));
    std::printf("stack depth reached: %u bytes below stack_top (lowest access through sp)\n",
                b.symbol("stack_top") - r.min_sp);
    return 0;
}

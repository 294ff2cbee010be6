// corvane-board: boots an executable on the board model. The serial
// console goes to stdout as it is sent, one summary line to stderr.
#include "board/board.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace corvane::board;

enum Exit { exit_kernel = 0, exit_halted = 1, exit_fault = 2, exit_timeout = 3, exit_usage = 64 };

const char kUsage[] =
    "usage: corvane-board IMAGE.elf [--args A0,A1,A2,A3] [--ram MIB] [--status HEX] [--at ADDR]\n"
    "                     [--run-kernel] [--max-insns N] [--report FILE.json]\n"
    "                     [--digest ADDR,LEN] [--uart-busy N] [--pattern HEX] [--records N]\n"
    "Boots IMAGE.elf as the boot firmware does and runs it until it enters the kernel at\n"
    "0x80001000 from the link address, halts (a branch to itself), faults or reaches the\n"
    "instruction limit. Numbers are decimal or 0x hex; --status and --pattern are hex.\n"
    "  --args        a0-a3 at entry\n"
    "  --ram         RAM size in MiB (default 256)\n"
    "  --status      CP0 Status at entry (default 00400004)\n"
    "  --at          load the one segment at ADDR and enter there\n"
    "  --run-kernel  let the kernel run on after its entry\n"
    "  --max-insns   instruction limit (default 4000000000)\n"
    "  --report      write the whole record as JSON\n"
    "  --digest      SHA-256 of LEN bytes from ADDR at kernel entry\n"
    "  --uart-busy   instructions the transmitter stays busy per character (default 20)\n"
    "  --pattern     the word every RAM word holds at power-on\n"
    "  --records     events of each kind the record keeps (default 100000)\n"
    "Exit status: 0 kernel entered (with --run-kernel: and then halted), 1 halted, 2 fault,\n"
    "3 instruction limit, 64 bad usage or a file that cannot be read or is refused.\n";

struct UsageError {
    std::string what;
};

uint64_t parse_number(const std::string& s, const char* opt, uint64_t max, bool hex_only = false)
{
    std::string digits = s;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
        base = 16;
    } else if (hex_only) {
        base = 16;
    }
    if (digits.empty() || digits[0] == '-' || digits[0] == '+' ||
        std::isspace(static_cast<unsigned char>(digits[0])))
        throw UsageError{std::string(opt) + ": not a number: " + s};
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), &end, base);
    if (*end || errno == ERANGE || v > max)
        throw UsageError{std::string(opt) + ": not a number in range: " + s};
    return v;
}

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

struct Options {
    Config cfg;
    std::string image;
    std::optional<uint32_t> at;
    std::string report;
};

Options parse(int argc, char** argv)
{
    Options o;
    o.cfg.echo_uart = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError{a + " needs a value"};
            return argv[++i];
        };
        if (a == "--args") {
            const auto words = split(value());
            if (words.size() != 4)
                throw UsageError{"--args takes four words: A0,A1,A2,A3"};
            for (int k = 0; k < 4; ++k)
                o.cfg.args[k] = static_cast<uint32_t>(parse_number(words[k], "--args", 0xFFFFFFFF));
        } else if (a == "--ram") {
            o.cfg.ram_mib = static_cast<uint32_t>(parse_number(value(), "--ram", max_ram_mib));
            if (o.cfg.ram_mib == 0)
                throw UsageError{"--ram: at least 1 MiB"};
        } else if (a == "--status") {
            o.cfg.status =
                static_cast<uint32_t>(parse_number(value(), "--status", 0xFFFFFFFF, true));
        } else if (a == "--pattern") {
            o.cfg.ram_pattern =
                static_cast<uint32_t>(parse_number(value(), "--pattern", 0xFFFFFFFF, true));
        } else if (a == "--at") {
            o.at = static_cast<uint32_t>(parse_number(value(), "--at", 0xFFFFFFFF));
        } else if (a == "--run-kernel") {
            o.cfg.run_kernel = true;
        } else if (a == "--max-insns") {
            o.cfg.max_insns = parse_number(value(), "--max-insns", ~0ull);
        } else if (a == "--report") {
            o.report = value();
        } else if (a == "--digest") {
            const auto words = split(value());
            if (words.size() != 2)
                throw UsageError{"--digest takes ADDR,LEN"};
            o.cfg.digest_addr =
                static_cast<uint32_t>(parse_number(words[0], "--digest", 0xFFFFFFFF));
            o.cfg.digest_len =
                static_cast<uint32_t>(parse_number(words[1], "--digest", 0xFFFFFFFF));
        } else if (a == "--records") {
            o.cfg.record_limit =
                static_cast<uint32_t>(parse_number(value(), "--records", 0xFFFFFFFF));
        } else if (a == "--uart-busy") {
            o.cfg.uart_busy_insns =
                static_cast<uint32_t>(parse_number(value(), "--uart-busy", 0xFFFFFFFF));
        } else if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError{"unknown option " + a};
        } else if (o.image.empty()) {
            o.image = a;
        } else {
            throw UsageError{"more than one image: " + a};
        }
    }
    if (o.image.empty())
        throw UsageError{"no image given"};
    return o;
}

std::string describe(const RunResult& r)
{
    const auto& g = r.cpu.gpr;
    char regs[160];
    std::snprintf(regs, sizeof regs, "a0=0x%08x a1=0x%08x a2=0x%08x a3=0x%08x sp=0x%08x t9=0x%08x",
                  g[4], g[5], g[6], g[7], g[29], g[25]);
    char head[200];
    const char* how = r.stop == Stop::kernel_entered ? "kernel entered"
                      : r.stop == Stop::halted       ? "halted"
                      : r.stop == Stop::fault        ? "fault"
                      : r.stop == Stop::timeout      ? "instruction limit reached"
                                                     : stop_name(r.stop);
    std::snprintf(head, sizeof head, "%s at pc 0x%08x after %llu instructions", how, r.pc,
                  static_cast<unsigned long long>(r.insns));
    std::string line = std::string(head) + "; " + regs;
    if (r.fault) {
        char insn[32];
        std::snprintf(insn, sizeof insn, " (insn 0x%08x)", r.fault->insn);
        line += "; " + r.fault->what + insn;
    }
    return line;
}

int exit_status(const RunResult& r)
{
    switch (r.stop) {
    case Stop::kernel_entered: return exit_kernel;
    case Stop::halted: return r.kernel ? exit_kernel : exit_halted;  // the kernel ran and halted
    case Stop::fault: return exit_fault;
    case Stop::timeout: return exit_timeout;
    default: return exit_fault;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    try {
        o = parse(argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "corvane-board: %s\n%s", e.what.c_str(), kUsage);
        return exit_usage;
    }
    try {
        Board board(o.cfg);
        if (o.at)
            board.load_elf_at(o.image, *o.at);
        else
            board.load_elf(o.image);
        const RunResult r = board.boot();
        std::fflush(stdout);

        std::string summary = describe(r);
        if (o.cfg.run_kernel && r.kernel && r.stop != Stop::kernel_entered) {
            char k[160];
            std::snprintf(k, sizeof k, "kernel entered from 0x%08x after %llu instructions, then ",
                          r.kernel->from_pc, static_cast<unsigned long long>(r.kernel->insns));
            summary = k + summary;
        } else if (r.kernel) {
            char k[48];
            std::snprintf(k, sizeof k, " from 0x%08x", r.kernel->from_pc);
            summary.insert(summary.find(" after"), k);
        }
        if (r.kernel && !r.kernel->digest.empty())
            summary += "; sha256 " + r.kernel->digest;
        if (board.flag_count())
            summary +=
                "; " + std::to_string(board.flag_count()) + " flagged" +
                (board.flags().empty() ? "" : " (first: " + board.flags().front().what + ")");
        std::fprintf(stderr, "corvane-board: %s\n", summary.c_str());

        if (!o.report.empty()) {
            std::ofstream out(o.report, std::ios::binary);
            out << board.report_json(r);
            out.close();
            if (!out) {
                std::fprintf(stderr, "corvane-board: cannot write %s: %s\n", o.report.c_str(),
                             std::strerror(errno));
                return exit_usage;
            }
        }
        return exit_status(r);
    } catch (const LoadError& e) {
        std::fprintf(stderr, "corvane-board: %s\n", e.what());
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "corvane-board: %s\n", e.what());
    } catch (const std::out_of_range& e) {
        std::fprintf(stderr, "corvane-board: %s\n", e.what());
    }
    return exit_usage;
}

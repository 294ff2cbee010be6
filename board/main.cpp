// corvane-board: boots an executable on the board model. The serial
// console goes to stdout as it is sent, one summary line to stderr.
#include "board/board.h"
#include "host/exit_status.h"
#include "host/file_identity.h"
#include "host/number.h"
#include "host/output_set.h"
#include "host/tool_error.h"
#include "host/tool_main.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace corvane;
using board::Board;
using board::Config;
using board::RunResult;
using board::Stop;

const char usage_text[] =
    "usage: corvane-board IMAGE.elf [--args A0,A1,A2,A3] [--ram MIB] [--status HEX] [--at ADDR]\n"
    "                     [--run-kernel] [--max-insns N] [--report FILE.json]\n"
    "                     [--digest ADDR,LEN] [--uart-busy N] [--pattern HEX] [--records N]\n"
    "Boots IMAGE.elf as the boot firmware does and runs it until it enters the kernel at\n"
    "0x80001000 from 0x82000000 or above, halts (a branch to itself), faults or reaches the\n"
    "instruction limit. Numbers are decimal (no leading zero) or 0x hex; --status and\n"
    "--pattern are hex, 0x optional.\n"
    "Each option may be given once.\n"
    "  --args        a0-a3 at entry\n"
    "  --ram         RAM size in MiB, 1 to 448 (default 256)\n"
    "  --status      CP0 Status at entry (default 00400004)\n"
    "  --at          load the one segment at ADDR and enter there\n"
    "  --run-kernel  let the kernel run on after its entry\n"
    "  --max-insns   instruction limit (default 4000000000)\n"
    "  --report      write the record of the run as JSON (replaced only once it is whole)\n"
    "  --digest      SHA-256 of LEN bytes from ADDR at kernel entry\n"
    "  --uart-busy   instructions the transmitter stays busy per character (default 20)\n"
    "  --pattern     the word every RAM word holds at power-on\n"
    "  --records     events of each kind the record keeps (default 100000)\n"
    "  --            ends the options: a later argument is the image, whatever it begins with\n"
    "Exit status:\n"
    "  0   the kernel was entered (with --run-kernel: and then halted)\n"
    "  1   halted before the kernel\n"
    "  2   fault\n"
    "  3   instruction limit reached\n"
    "  64  the command line is wrong (unknown or repeated option, bad number, missing\n"
    "      value, options that do not go together, --report naming the image)\n"
    "  65  the image is refused (not an ELF32 little-endian MIPS executable, larger than\n"
    "      the RAM and 16 MiB of headers, a segment outside RAM or overlapping another,\n"
    "      the entry outside RAM, more than one segment with --at)\n"
    "  66  the image cannot be opened or read\n"
    "  70  internal error\n"
    "  71  out of memory\n"
    "  73  the report or standard output cannot be written (a closed pipe included;\n"
    "      the report is still written)\n";

[[noreturn]] void usage_error(const std::string& what) { throw host::UsageError(what); }

// A word of 32 bits: an address, a length, a register's value.
uint32_t parse_word(const std::string& opt, const std::string& text,
                    host::NumberForm form = host::NumberForm::decimal_or_hex)
{
    return uint32_t(host::parse_number(opt, text, 0xFFFFFFFF, form));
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
    bool help = false;
    Config cfg;
    std::string image;
    std::optional<uint32_t> at;
    std::string report;
};

void image_path(Options& o, const std::string& path)
{
    if (!o.image.empty())
        usage_error("more than one image: " + o.image + " and " + path);
    o.image = path;
}

Options parse(int argc, char** argv)
{
    Options o;
    o.cfg.echo_uart = true;
    std::set<std::string> seen;
    bool options_end = false;  // after "--" every argument is a path
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_end) {
            image_path(o, a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            o.help = true;
            return o;
        }
        if (a.size() > 1 && a[0] == '-' && !seen.insert(a).second)
            usage_error(a + " given twice");
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage_error(a + " needs a value");
            return argv[++i];
        };
        if (a == "--args") {
            const auto words = split(value());
            if (words.size() != 4)
                usage_error("--args takes four words: A0,A1,A2,A3");
            for (int k = 0; k < 4; ++k)
                o.cfg.args[k] = parse_word(a, words[k]);
        } else if (a == "--ram") {
            o.cfg.ram_mib = uint32_t(host::parse_number(a, value(), board::max_ram_mib));
            if (o.cfg.ram_mib == 0)
                usage_error("--ram: at least 1 MiB");
        } else if (a == "--status") {
            o.cfg.status = parse_word(a, value(), host::NumberForm::hex);
        } else if (a == "--pattern") {
            o.cfg.ram_pattern = parse_word(a, value(), host::NumberForm::hex);
        } else if (a == "--at") {
            o.at = parse_word(a, value());
        } else if (a == "--run-kernel") {
            o.cfg.run_kernel = true;
        } else if (a == "--max-insns") {
            o.cfg.max_insns = host::parse_number(a, value(), ~uint64_t{0});
        } else if (a == "--report") {
            o.report = value();
            if (o.report.empty())
                usage_error("--report needs a file name");
        } else if (a == "--digest") {
            const auto words = split(value());
            if (words.size() != 2)
                usage_error("--digest takes ADDR,LEN");
            o.cfg.digest_addr = parse_word(a, words[0]);
            o.cfg.digest_len = parse_word(a, words[1]);
        } else if (a == "--uart-busy") {
            o.cfg.uart_busy_insns = parse_word(a, value());
        } else if (a == "--records") {
            o.cfg.record_limit = parse_word(a, value());
        } else if (a.size() > 1 && a[0] == '-') {
            usage_error("unknown option " + a);
        } else {
            image_path(o, a);
        }
    }
    if (o.image.empty())
        usage_error("no image given");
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
                                                     : board::stop_name(r.stop);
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
    case Stop::kernel_entered: return host::exit_success;
    case Stop::halted:  // after --run-kernel the kernel ran and halted
        return r.kernel ? host::exit_success : host::exit_halted;
    case Stop::fault: return host::exit_fault;
    case Stop::timeout: return host::exit_insn_limit;
    default: return host::exit_fault;
    }
}

std::unique_ptr<Board> make_board(const Config& cfg)
{
    try {
        return std::make_unique<Board>(cfg);
    } catch (const std::bad_alloc&) {
        throw host::ToolError(host::exit_system, "cannot set up a board with " +
                                                     std::to_string(cfg.ram_mib) +
                                                     " MiB of RAM: out of memory");
    } catch (const std::out_of_range& e) {
        usage_error(std::string("--digest: ") + e.what());
    } catch (const std::invalid_argument& e) {
        usage_error(e.what());
    }
}

int run(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    if (o.help) {
        std::fputs(usage_text, stdout);
        return host::exit_success;
    }
    // The report's path is checked before the run; it gets its content
    // only whole, at the end.
    host::OutputSet outputs;
    std::optional<size_t> report;
    if (!o.report.empty()) {
        if (host::same_file(o.report, o.image))
            throw host::ToolError(host::exit_usage,
                                  "--report " + o.report + " names the image " + o.image);
        report = outputs.add(o.report);
    }
    const std::unique_ptr<Board> board = make_board(o.cfg);
    RunResult r;
    try {
        if (o.at)
            board->load_elf_at(o.image, *o.at);
        else
            board->load_elf(o.image);
        r = board->boot();
    } catch (const std::bad_alloc&) {
        throw host::ToolError(host::exit_system, o.image + ": out of memory");
    }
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
    if (board->flag_count())
        summary += "; " + std::to_string(board->flag_count()) + " flagged" +
                   (board->flags().empty() ? "" : " (first: " + board->flags().front().what + ")");
    host::print_line("corvane-board", {summary.c_str()});

    if (report) {
        const std::string json = board->report_json(r);
        outputs.write(*report, json.data(), json.size());
        outputs.commit();
    }
    if (const int err = board->echo_error()) {
        std::clearerr(stdout);  // said here, with the cause
        throw host::ToolError(host::exit_cant_create,
                              host::system_error_text("standard output", "cannot write", err));
    }
    return exit_status(r);
}

}  // namespace

int main(int argc, char** argv)
{
    return host::run_tool("corvane-board", [&] { return run(argc, argv); });
}

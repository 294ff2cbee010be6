// corvane-image: build the loader executable around a kernel.
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "host/exit_status.h"
#include "host/number.h"
#include "host/tool_error.h"
#include "host/tool_main.h"
#include "image/image_build.h"

namespace {

using corvane::host::ToolError;

const char usage[] =
    "usage: corvane-image KERNEL.bin -o loader.elf [--bin loader.bin] [--map loader.map]\n"
    "                     [--linked loader.linked.elf] [--lc N --lp N --pb N --dict BYTES]\n"
    "       corvane-image --payload STREAM.lzma [--unchecked] -o loader.elf [...]\n"
    "  KERNEL.bin     raw kernel, built to run at 0x80001000; compressed with lc 1, lp 2,\n"
    "                 pb 2 and a 2 MiB dictionary unless --lc/--lp/--pb/--dict say otherwise\n"
    "  --payload      embed a ready .lzma stream instead (checked by decoding it once)\n"
    "  --unchecked    embed the ready stream byte for byte, without the checks (tests only)\n"
    "  --             ends the options: a later argument is the kernel, whatever it begins with\n"
    "Numbers are decimal (no leading zero) or 0x hex. The outputs appear together or\n"
    "not at all; a file that existed before a failed run is left as it was.\n"
    "Exit status: 0 image built, 64 wrong command line (unknown or repeated option, bad\n"
    "number, options that do not go together, two paths naming one file), 65 input refused\n"
    "(kernel empty or too large, damaged stream, image too large, workspace beyond RAM),\n"
    "66 input cannot be read, 70 the cross linker failed or gave what was not expected,\n"
    "71 system error (memory, scratch directory under TMPDIR, starting the linker),\n"
    "73 an output or standard output cannot be written (a closed pipe included).\n";

[[noreturn]] void usage_error(const std::string& what) { throw corvane::host::UsageError(what); }

void kernel_path(corvane::image::BuildOptions& o, const std::string& path)
{
    if (o.kernel)
        usage_error("more than one kernel given: " + *o.kernel + " and " + path);
    o.kernel = path;
}

// The options of the command line; none when it asks for the usage.
std::optional<corvane::image::BuildOptions> parse(int argc, char** argv)
{
    corvane::image::BuildOptions o;
    std::set<std::string> seen;
    bool lzma_given = false;
    bool options_end = false;  // after "--" every argument is a path
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_end) {
            kernel_path(o, a);
            continue;
        }
        if (a == "--") {
            options_end = true;
            continue;
        }
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage_error(a + " needs a value");
            return argv[++i];
        };
        if (a.size() > 1 && a[0] == '-' && !seen.insert(a).second)
            usage_error(a + " given twice");
        if (a == "-o")
            o.out_elf = value();
        else if (a == "--bin")
            o.out_bin = value();
        else if (a == "--map")
            o.out_map = value();
        else if (a == "--linked")
            o.out_linked = value();
        else if (a == "--payload")
            o.payload = value();
        else if (a == "--unchecked")
            o.unchecked = true;
        else if (a == "--lc" || a == "--lp" || a == "--pb" || a == "--dict") {
            const auto v = uint32_t(corvane::host::parse_number(a, value(), 0xFFFFFFFF));
            (a == "--lc"   ? o.lzma.lc
             : a == "--lp" ? o.lzma.lp
             : a == "--pb" ? o.lzma.pb
                           : o.lzma.dict) = v;
            lzma_given = true;
        } else if (a == "-h" || a == "--help")
            return std::nullopt;
        else if (a.size() > 1 && a[0] == '-')
            usage_error("unknown option " + a);
        else
            kernel_path(o, a);
    }
    if (o.kernel.has_value() == o.payload.has_value())
        usage_error("give a kernel or --payload STREAM.lzma");
    if (o.unchecked && !o.payload)
        usage_error("--unchecked applies to --payload only");
    if (lzma_given && o.payload)
        usage_error("--lc, --lp, --pb and --dict apply to a kernel only; a ready stream's header "
                    "holds its own");
    if (o.out_elf.empty())
        usage_error("no output given (-o loader.elf)");
    return o;
}

}  // namespace

int main(int argc, char** argv)
{
    return corvane::host::run_tool("corvane-image", [&] {
        const auto o = parse(argc, argv);
        if (!o) {
            std::fputs(usage, stdout);
            return corvane::host::exit_success;
        }
        const corvane::image::BuildResult r = corvane::image::build_image(*o);
        for (const auto& w : r.warnings)
            corvane::host::print_line("corvane-image", {"warning: ", w.c_str()});
        if (!r.ok)
            throw ToolError(r.status, r.error);
        std::fputs(corvane::image::summary(r).c_str(), stdout);
        return corvane::host::exit_success;
    });
}

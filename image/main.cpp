// corvane-image: build the loader executable around a kernel.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_build.h"

namespace {

const char usage[] =
    "usage: corvane-image KERNEL.bin -o loader.elf [--bin loader.bin] [--map loader.map]\n"
    "                     [--linked loader.linked.elf] [--lc N --lp N --pb N --dict BYTES]\n"
    "       corvane-image --payload STREAM.lzma [--unchecked] -o loader.elf [...]\n"
    "  KERNEL.bin     raw kernel, built to run at 0x80001000; compressed with lc 1, lp 2,\n"
    "                 pb 2 and a 2 MiB dictionary unless --lc/--lp/--pb/--dict say otherwise\n"
    "  --payload      embed a ready .lzma stream instead (checked by decoding it once)\n"
    "  --unchecked    embed the ready stream byte for byte, without the checks (tests only)\n";

[[noreturn]] void usage_error(const std::string& what)
{
    std::fprintf(stderr, "corvane-image: %s\n%s", what.c_str(), usage);
    std::exit(2);
}

uint32_t number(const char* opt, const char* text)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 0);
    if (errno || end == text || *end || v > 0xFFFFFFFFull || text[0] == '-')
        usage_error(std::string(opt) + ": not a number: " + text);
    return uint32_t(v);
}

}  // namespace

int main(int argc, char** argv)
{
    corvane::image::BuildOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                usage_error(a + " needs a value");
            return argv[++i];
        };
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
        else if (a == "--lc")
            o.lzma.lc = number("--lc", value());
        else if (a == "--lp")
            o.lzma.lp = number("--lp", value());
        else if (a == "--pb")
            o.lzma.pb = number("--pb", value());
        else if (a == "--dict")
            o.lzma.dict = number("--dict", value());
        else if (a == "-h" || a == "--help") {
            std::fputs(usage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-')
            usage_error("unknown option " + a);
        else if (o.kernel)
            usage_error("more than one kernel given");
        else
            o.kernel = a;
    }
    if (o.kernel.has_value() == o.payload.has_value())
        usage_error("give a kernel or --payload STREAM.lzma");
    if (o.unchecked && !o.payload)
        usage_error("--unchecked applies to --payload only");
    if (o.out_elf.empty())
        usage_error("no output given (-o loader.elf)");

    corvane::image::BuildResult r = corvane::image::build_image(o);
    for (const auto& w : r.warnings)
        std::fprintf(stderr, "corvane-image: warning: %s\n", w.c_str());
    if (!r.ok) {
        std::fprintf(stderr, "corvane-image: %s\n", r.error.c_str());
        return 1;
    }
    std::fputs(corvane::image::summary(r).c_str(), stdout);
    return 0;
}

// The linker script's guards: a link that breaks a layout assumption
// stops with its message. Each case links loader.o with one small extra
// object (assembled here with the cross compiler) or payload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

struct LinkCase {
    const char* name;
    const char* extra_asm;  // nullptr: no extra object
    bool extra_first;       // extra object before loader.o on the command line
    size_t payload_len;
    const char* message;  // in the linker's output
};

const LinkCase link_cases[] = {
    {"payload_shorter_than_header", nullptr, false, 12,
     "the payload is shorter than its 13-byte header"},
    {"code_with_data", ".data\n.word 1\n", false, 64, "the loader's code carries data"},
    {"code_with_rodata", ".section .rodata.k,\"a\"\n.word 1\n", false, 64,
     "the loader's code carries data"},
    {"code_with_bss", ".bss\n.space 4\n", false, 64, "the loader's code carries data"},
    {"code_before_startup", ".section .text.entry,\"ax\"\nnop\n", true, 64,
     "startup must be the image's first instruction"},
    {"unknown_section", ".section .extra,\"a\"\n.word 1\n", false, 64,
     "unplaced orphan section `.extra'"},
    {"undefined_routine", ".text\njal missing_routine\nnop\n", false, 64,
     "undefined reference to `missing_routine'"},
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkerScript : public ScratchTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkerScript, StopsTheLinkWithItsMessage)
{
    const LinkCase& c = GetParam();
    write_file(path("payload.lzma"), Bytes(c.payload_len, 0x5d));
    std::vector<std::string> argv = {
        CORVANE_CROSS_LD,          "-EL", "-T",           CORVANE_TARGET_DIR "/startup/loader.ld",
        "--orphan-handling=error", "-o",  path("out.elf")};
    std::vector<std::string> objects = {CORVANE_TARGET_DIR "/startup/loader.o"};
    if (c.extra_asm) {
        write_text(path("extra.s"), c.extra_asm);
        const CommandResult as =
            run_command({CORVANE_CROSS_CXX, "-march=mips32r2", "-EL", "-mno-abicalls", "-fno-pic",
                         "-c", "-x", "assembler", path("extra.s"), "-o", path("extra.o")});
        ASSERT_EQ(as.exit_status, 0) << as.err;
        objects.insert(c.extra_first ? objects.begin() : objects.end(), path("extra.o"));
    }
    argv.insert(argv.end(), objects.begin(), objects.end());
    argv.insert(argv.end(), {"--format=binary", path("payload.lzma"), "--format=default"});
    const CommandResult ld = run_command(argv);
    EXPECT_NE(ld.exit_status, 0);
    EXPECT_NE(ld.err.find(c.message), std::string::npos) << ld.err;
}

INSTANTIATE_TEST_SUITE_P(Links, LinkerScript, ::testing::ValuesIn(link_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScratchTest, LinkerScriptAcceptsTheLoaderWithAPayload)
{
    write_file(path("payload.lzma"), Bytes(13, 0x5d));
    const CommandResult ld = run_command(
        {CORVANE_CROSS_LD, "-EL", "-T", CORVANE_TARGET_DIR "/startup/loader.ld",
         "--orphan-handling=error", "-o", path("out.elf"), CORVANE_TARGET_DIR "/startup/loader.o",
         "--format=binary", path("payload.lzma"), "--format=default"});
    EXPECT_EQ(ld.exit_status, 0) << ld.err;
    EXPECT_EQ(ld.err, "");
}

}  // namespace
}  // namespace corvane::test

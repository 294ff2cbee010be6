// What the image build refuses: a message naming the file and the limit,
// the status of the shared convention, and no output file left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/layout.h"
#include "corvane/lzma_format.h"
#include "image/image_build.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

using image::build_image;
using image::BuildOptions;
using image::BuildResult;

// A valid ready stream of the test kernel, as corvane-image compresses it;
// made once.
const Bytes& good_stream()
{
    static const Bytes stream = liblzma_encode(test_kernel(0x4000), image_settings());
    return stream;
}

// n zero bytes as liblzma's .lzma encoder writes them: no recorded size,
// an end marker. Tiny, whatever n is.
Bytes unsized_zeros(size_t n)
{
    StreamSettings s;
    s.preset = 0;
    s.size_recorded = false;
    return liblzma_encode(Bytes(n, 0), s);
}

struct RefusalCase {
    const char* name;
    // Prepares the input in the scratch directory and the options.
    void (*prepare)(const fs::path& dir, BuildOptions& o);
    const char* input;    // file the message begins with, or empty
    int status;           // host/exit_status.h
    const char* message;  // part of the message that names the limit
};

void kernel_file(BuildOptions& o, const fs::path& d) { o.kernel = (d / "kernel.bin").string(); }
void small_kernel(BuildOptions& o, const fs::path& d)
{
    write_file(d / "kernel.bin", test_kernel(0x1000));
    kernel_file(o, d);
}
void stream_file(BuildOptions& o, const fs::path& d, const Bytes& s)
{
    write_file(d / "stream.lzma", s);
    o.payload = (d / "stream.lzma").string();
}

const RefusalCase refusals[] = {
    {"missing_kernel", [](const fs::path& d, BuildOptions& o) { kernel_file(o, d); }, "kernel.bin",
     66, "cannot read: No such file or directory"},
    {"unreadable_kernel",
     [](const fs::path& d, BuildOptions& o) {
         fs::create_directory(d / "kernel.bin");
         kernel_file(o, d);
     },
     "kernel.bin", 66, "cannot read: Is a directory"},
    {"empty_kernel",
     [](const fs::path& d, BuildOptions& o) {
         write_file(d / "kernel.bin", {});
         kernel_file(o, d);
     },
     "kernel.bin", 65, "the kernel is empty"},
    {"kernel_over_the_room",
     [](const fs::path& d, BuildOptions& o) {
         fs::resize_file((write_file(d / "kernel.bin", {}), d / "kernel.bin"), kernel_room + 1);
         kernel_file(o, d);
     },
     "kernel.bin", 65, "the kernel is larger than the 0x01FFF000 (33550336) bytes"},
    {"stream_shorter_than_header",
     [](const fs::path& d, BuildOptions& o) { stream_file(o, d, Bytes(12, 0x5d)); }, "stream.lzma",
     65, "stream of 12 bytes is shorter than the 13-byte .lzma header"},
    {"unchecked_stream_shorter_than_header",
     [](const fs::path& d, BuildOptions& o) {
         stream_file(o, d, Bytes(12, 0x5d));
         o.unchecked = true;
     },
     "stream.lzma", 65, "shorter than the 13-byte .lzma header"},
    {"properties_byte_225",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s[0] = 225;
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "properties byte 225 is invalid"},
    {"truncated_stream",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s.resize(s.size() - 16);
         stream_file(o, d, s);
     },
     "stream.lzma", 65,
     "the stream ends before the 16384 bytes its header records are decoded: it is cut short, "
     "or the recorded size is too large"},
    {"stream_cut_by_one_byte",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s.pop_back();
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "it is cut short, or the recorded size is too large"},
    {"damaged_stream",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         for (size_t i = 40; i < 80; ++i)
             s[i] ^= 0x5A;
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "not one complete, undamaged .lzma stream"},
    {"recorded_size_too_small",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         set_header_size(s, 0x4000 - 1);
         stream_file(o, d, s);
     },
     "stream.lzma", 65,
     "the stream does not end after the 16383 bytes its header records: the recorded size is "
     "too small, or the stream is damaged"},
    {"recorded_size_too_large",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         set_header_size(s, 0x4000 + 1);
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "the stream ends before the 16385 bytes its header records are decoded"},
    {"unsized_stream_without_end_marker",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         set_header_size(s, ~uint64_t{0});
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "the stream ends before its end marker (its header records no size)"},
    {"unsized_stream_over_the_room",
     [](const fs::path& d, BuildOptions& o) { stream_file(o, d, unsized_zeros(kernel_room + 1)); },
     "stream.lzma", 65, "decodes to more than the 0x01FFF000 bytes"},
    {"bytes_after_the_stream",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s.insert(s.end(), 5, 0);
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "5 bytes follow the stream's end"},
    {"one_byte_after_the_stream",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s.push_back(0);
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "1 byte follows the stream's end after the 16384 bytes"},
    {"lc_plus_lp_beyond_liblzma",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s = good_stream();
         s[0] = lzma::props_byte(1, 4, 2);
         stream_file(o, d, s);
     },
     "stream.lzma", 65, "lc 1 + lp 4 exceed 4, the most liblzma decodes"},
    {"workspace_beyond_ram",
     [](const fs::path& d, BuildOptions& o) {
         kernel_file(o, d);
         write_file(d / "kernel.bin", test_kernel(0x1000));
         o.ram_mib = 32;  // RAM ends at link_address, below the workspace
         o.lzma.lc = 4;
         o.lzma.lp = 0;
     },
     "kernel.bin", 65, "beyond the board's RAM of 32 MiB, which ends at 0x82000000"},
    // The linker itself: its messages name the linker, not the input.
    {"linker_fails",
     [](const fs::path& d, BuildOptions& o) {
         small_kernel(o, d);
         o.ld = "/bin/false";
     },
     "", 70, "the link failed (/bin/false, exit status 1)"},
    {"linker_missing",
     [](const fs::path& d, BuildOptions& o) {
         small_kernel(o, d);
         o.ld = "/nonexistent/ld";
     },
     "", 71, "/nonexistent/ld: cannot run: No such file or directory"},
    {"linker_writes_nothing",
     [](const fs::path& d, BuildOptions& o) {
         small_kernel(o, d);
         o.ld = "/bin/true";
     },
     "", 70, "the linker's output: "},
    {"copy_stretch_over_the_room",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s(kernel_room - image_tail_reserve, 0);
         s[0] = 0x5d;
         stream_file(o, d, s);
         o.unchecked = true;
     },
     "stream.lzma", 65, "copy stretch (loader_state - link_address) exceed 0x01FFF000 bytes"},
    // The stack's end, not the copy stretch, is what a payload this long
    // breaks: loader_state lies in (0x83FFDFE0, 0x83FFF000], still within
    // the copy stretch, and the stack behind it passes 64 MiB.
    {"stack_end_beyond_ram",
     [](const fs::path& d, BuildOptions& o) {
         Bytes s(0x01F7D000, 0);
         s[0] = 0x5d;
         stream_file(o, d, s);
         o.unchecked = true;
     },
     "stream.lzma", 65,
     "puts the stack's end (stack_top) at 0x84000620, beyond the board's RAM of 64 MiB, which "
     "ends at 0x84000000; at most "},
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class Refusal : public ScratchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, NamesFileAndLimitAndLeavesNoOutput)
{
    const RefusalCase& c = GetParam();
    BuildOptions o;
    c.prepare(dir, o);
    o.out_elf = path("loader.elf");
    o.out_bin = path("loader.bin");
    o.out_map = path("loader.map");
    o.out_linked = path("loader.linked.elf");
    const auto before = listing();
    BuildResult r = build_image(o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.status, c.status) << r.error;
    if (*c.input) {
        EXPECT_EQ(r.error.rfind(path(c.input), 0), 0u) << r.error;
    }
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Refusal, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

using Tool = ScratchTest;

// The largest payload that the refusal names is built, with the stack
// ending at the very end of RAM; one byte more is refused.
TEST_F(Tool, LargestPayloadTheRefusalNamesFits)
{
    auto build = [&](size_t len) {
        Bytes s(len, 0);
        s[0] = 0x5d;
        write_file(path("stream.lzma"), s);
        BuildOptions o;
        o.payload = path("stream.lzma");
        o.unchecked = true;
        o.out_elf = path("loader.elf");
        return build_image(o);
    };
    const BuildResult over = build(kernel_room);
    ASSERT_EQ(over.status, 65) << over.error;
    const std::string most = "at most ";
    const size_t at = over.error.find(most);
    ASSERT_NE(at, std::string::npos) << over.error;
    const size_t largest = std::stoul(over.error.substr(at + most.size()));

    const BuildResult fits = build(largest);
    ASSERT_TRUE(fits.ok) << fits.error;
    EXPECT_EQ(fits.layout.stack_top, loader_ram_end);
    const BuildResult one_more = build(largest + 1);
    EXPECT_EQ(one_more.status, 65) << one_more.error;
    EXPECT_NE(one_more.error.find("stack's end"), std::string::npos) << one_more.error;
}

TEST_F(Tool, RefusalExitsWithStatus65AndLeavesNoOutput)
{
    Bytes bad = good_stream();
    set_header_size(bad, 0x3000);
    write_file(path("stream.lzma"), bad);
    fs::create_directory(path("out"));
    const CommandResult t =
        run_command({CORVANE_BIN_DIR "/corvane-image", "--payload", path("stream.lzma"), "-o",
                     path("out/loader.elf"), "--bin", path("out/loader.bin")});
    EXPECT_EQ(t.exit_status, 65);
    EXPECT_NE(t.err.find("corvane-image: " + path("stream.lzma") + ": "), std::string::npos)
        << t.err;
    EXPECT_NE(t.err.find("the recorded size is too small"), std::string::npos) << t.err;
    EXPECT_EQ(t.out, "");
    EXPECT_TRUE(fs::is_empty(path("out")));
}

TEST_F(Tool, BuildPrintsTheSummary)
{
    write_file(path("kernel.bin"), test_kernel(0x10000));
    const CommandResult t =
        run_command({CORVANE_BIN_DIR "/corvane-image", path("kernel.bin"), "-o", path("loader.elf"),
                     "--lc", "0", "--lp", "0", "--pb", "0", "--dict", "0x10000"});
    ASSERT_EQ(t.exit_status, 0) << t.err;
    EXPECT_EQ(t.err, "");
    for (const char* line :
         {"kernel         65536 bytes\n", "payload        ", "payload_start  0x820",
          "image_end      0x820", "loader_state   0x820", "stack_top      0x820",
          "workspace end  0x820", "room below link_address: 0x01f"})
        EXPECT_NE(t.out.find(line), std::string::npos) << line << " in\n" << t.out;
    const Bytes elf = read_file(path("loader.elf"));
    ASSERT_GT(elf.size(), 0x1000u + 13);
    EXPECT_EQ(listing(), (std::vector<std::string>{"kernel.bin", "loader.elf"}));
}

TEST_F(Tool, UsageErrorsExitWithStatus64)
{
    const std::vector<std::vector<std::string>> cases = {
        {"-o", path("loader.elf")},
        {path("k.bin"), "--payload", path("s.lzma"), "-o", path("loader.elf")},
        {path("k.bin")},
        {path("k.bin"), "-o", path("loader.elf"), "--lc", "x"},
        {path("k.bin"), "-o", path("loader.elf"), "--unchecked"},
    };
    for (auto args : cases) {
        args.insert(args.begin(), CORVANE_BIN_DIR "/corvane-image");
        const CommandResult t = run_command(args);
        EXPECT_EQ(t.exit_status, 64) << args[1];
        EXPECT_NE(t.err.find("(corvane-image --help gives the usage)\n"), std::string::npos);
    }
    EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
}  // namespace corvane::test

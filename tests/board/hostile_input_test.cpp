// corvane-board under hostile and careless input: each row gives the
// input, the exit status of the shared convention, a word the one line on
// stderr must hold, and the files that must be as they were afterwards,
// in content and type. No row may leave a file behind, in its directory or
// in TMPDIR.
#include "host/exit_status.h"
#include "tests/board/crafted_elf.h"
#include "tests/board/program_support.h"
#include "tests/support/command.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

const std::string tool = std::string(CORVANE_BIN_DIR) + "/corvane-board";

// What a path is, as far as a tool could change it: its type (the link
// itself for a symbolic link) and, for a regular file, its bytes; for a
// link its target; for a directory its names.
std::string state_of(const fs::path& p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return "absent";
    switch (st.st_mode & S_IFMT) {
    case S_IFREG: return "file " + test::read_text(p);
    case S_IFLNK: return "link " + fs::read_symlink(p).string();
    case S_IFDIR: {
        std::string names = "directory";
        for (const auto& e : fs::directory_iterator(p))
            names += " " + e.path().filename().string();
        return names;
    }
    case S_IFIFO: return "fifo";
    case S_IFCHR: return "character device " + std::to_string(st.st_rdev);
    default: return "other";
    }
}

std::vector<std::string> tree(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The fixtures a row may set up beside image.elf (a copy of the regs
// program, which every row's directory holds).
using Make = std::function<void(const fs::path& dir)>;

Bytes elf_with(uint32_t entry, const std::vector<CraftedSegment>& segs, size_t body = 64)
{
    return crafted_elf(entry, segs, Bytes(body, 0));
}

Make file(const char* name, Bytes bytes)
{
    return [=](const fs::path& dir) { test::write_file(dir / name, bytes); };
}

Make patched(size_t at, uint8_t value)
{
    Bytes elf = elf_with(0x80100000, {{0, 0x80100000, 64, 64}});
    elf[at] = value;
    return file("bad.elf", elf);
}

Make old_report = [](const fs::path& dir) { test::write_text(dir / "report.json", "earlier"); };

struct HostileCase {
    const char* name;
    Make make;                      // may be empty
    std::vector<std::string> args;  // "{d}" stands for the row's directory
    int status;
    const char* word;                    // in the last line of stderr
    std::vector<std::string> unchanged;  // relative to the directory, or absolute
    const char* stdout_path = "";
    std::vector<std::string> wrapper = {};  // runs the tool: prlimit ...
    int stderr_lines = 1;
    bool stdout_closed = false;  // stdout a pipe nobody reads
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class Hostile : public test::ScratchTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, OneLineTheStatusAndNothingChanged)
{
    const HostileCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    if (!c.wrapper.empty())
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    fs::copy_file(program_path("regs"), dir / "image.elf");
    if (c.make)
        c.make(dir);
    auto expand = [&](std::string s) {
        for (size_t at; (at = s.find("{d}")) != std::string::npos;)
            s.replace(at, 3, dir.string());
        return s;
    };
    std::vector<fs::path> watched;
    for (const std::string& u : c.unchanged)
        watched.push_back(u[0] == '/' ? fs::path(u) : dir / u);
    std::vector<std::string> before;
    for (const fs::path& p : watched)
        before.push_back(state_of(p));
    const std::vector<std::string> names = tree(dir);

    std::vector<std::string> argv = c.wrapper;
    argv.push_back(tool);
    for (const std::string& a : c.args)
        argv.push_back(expand(a));
    test::CommandOptions o;
    o.stdout_path = c.stdout_path;
    o.stdout_closed = c.stdout_closed;
    o.time_limit = std::chrono::seconds(60);
    const test::CommandResult r = test::run_command(argv, o);

    EXPECT_EQ(r.exit_status, c.status) << r.err;
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.stderr_lines) << r.err;
    const size_t last = r.err.rfind('\n', r.err.size() - 2) + 1;
    const std::string line = r.err.substr(last == std::string::npos ? 0 : last);
    EXPECT_EQ(line.rfind("corvane-board: ", 0), 0u) << r.err;
    EXPECT_NE(line.find(c.word), std::string::npos) << r.err;
    for (size_t i = 0; i < watched.size(); ++i)
        EXPECT_EQ(state_of(watched[i]), before[i]) << watched[i];
    EXPECT_EQ(tree(dir), names) << "a file was added or removed";
    EXPECT_TRUE(r.tmp_left.empty());
}

constexpr uint32_t entry = 0x80100000, ram_256 = 256u << 20;
const std::vector<std::string> image = {"{d}/image.elf"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<HostileCase> cases()
{
    using host::exit_cant_create, host::exit_data, host::exit_no_input, host::exit_system,
        host::exit_usage;
    const std::vector<CraftedSegment> over_one_blob(4000, {0, entry, 4096, 4096});
    const std::vector<CraftedSegment> zero_fills(300, {0, 0x80000000, 0, ram_256});
    return {
        // --- inputs that cannot be read
        {"image_is_a_directory",
         [](const fs::path& d) { fs::create_directory(d / "img"); },
         {"{d}/img"},
         exit_no_input,
         "Is a directory",
         {"img"}},
        {"image_read_error", {}, {"/proc/self/mem"}, exit_no_input, "Input/output error", {}},
        {"image_missing", {}, {"{d}/none.elf"}, exit_no_input, "No such file", {"none.elf"}},
        {"line_feed_in_the_name",
         {},
         {"{d}/new\nline.elf"},
         exit_no_input,
         "new\\nline.elf: cannot read: No such file",
         {}},
        // --- contents refused
        // Refused by the ELF header, the first 52 bytes read.
        {"endless_zeros", {}, {"/dev/zero"}, exit_data, "bad magic", {"/dev/zero"}},
        {"endless_random", {}, {"/dev/urandom"}, exit_data, "bad magic", {"/dev/urandom"}},
        {"empty", {}, {"/dev/null"}, exit_data, "truncated", {"/dev/null"}},
        {"larger_than_ram_and_headers",
         file("big.elf", elf_with(entry, {{0, entry, 64, 64}}, 18u << 20)),
         {"{d}/big.elf", "--ram", "1"},
         exit_data,
         "larger than",
         {"big.elf"}},
        {"text",
         file("notes.txt", Bytes(100, 'x')),
         {"{d}/notes.txt"},
         exit_data,
         "not an ELF",
         {"notes.txt"}},
        {"elf64", patched(4, 2), {"{d}/bad.elf"}, exit_data, "32-bit", {"bad.elf"}},
        {"big_endian", patched(5, 2), {"{d}/bad.elf"}, exit_data, "little-endian", {"bad.elf"}},
        {"not_mips", patched(18, 3), {"{d}/bad.elf"}, exit_data, "MIPS", {"bad.elf"}},
        {"relocatable",
         patched(16, 1),
         {"{d}/bad.elf"},
         exit_data,
         "not an executable",
         {"bad.elf"}},
        {"headers_over_one_blob",
         file("bad.elf", elf_with(entry, over_one_blob, 4096)),
         {"{d}/bad.elf"},
         exit_data,
         "overlap",
         {"bad.elf"}},
        {"whole_ram_zero_fills",
         file("bad.elf", elf_with(entry, zero_fills)),
         {"{d}/bad.elf"},
         exit_data,
         "overlap",
         {"bad.elf"}},
        {"segment_outside_ram",
         file("bad.elf", elf_with(entry, {{0, 0x90000000, 64, 64}})),
         {"{d}/bad.elf"},
         exit_data,
         "outside RAM",
         {"bad.elf"}},
        {"entry_outside_ram",
         file("bad.elf", elf_with(0x90000000, {{0, entry, 64, 64}})),
         {"{d}/bad.elf"},
         exit_data,
         "entry",
         {"bad.elf"}},
        {"at_with_two_segments",
         file("bad.elf", elf_with(entry, {{0, entry, 32, 32}, {32, entry + 32, 32, 32}})),
         {"{d}/bad.elf", "--at", "0x82000000"},
         exit_data,
         "exactly one",
         {"bad.elf"}},
        {"at_outside_ram",
         {},
         with(image, {"--at", "0x9fffff00"}),
         exit_data,
         "outside RAM",
         {"image.elf"}},
        // --- the system
        {"out_of_memory",
         {},
         image,
         exit_system,
         "out of memory",
         {"image.elf"},
         "",
         {"prlimit", "--as=67108864"}},
        // --- the report
        {"report_is_the_image",
         {},
         with(image, {"--report", "{d}/image.elf"}),
         exit_usage,
         "names the image",
         {"image.elf"}},
        {"report_is_the_image_spelled_apart",
         {},
         with(image, {"--report", "{d}/./image.elf"}),
         exit_usage,
         "names the image",
         {"image.elf"}},
        {"report_is_a_hard_link_to_the_image",
         [](const fs::path& d) { fs::create_hard_link(d / "image.elf", d / "hard.json"); },
         with(image, {"--report", "{d}/hard.json"}),
         exit_usage,
         "names the image",
         {"image.elf", "hard.json"}},
        {"report_is_a_symlink_to_the_image",
         [](const fs::path& d) { fs::create_symlink("image.elf", d / "soft.json"); },
         with(image, {"--report", "{d}/soft.json"}),
         exit_usage,
         "names the image",
         {"image.elf", "soft.json"}},
        {"report_is_a_directory",
         [](const fs::path& d) { fs::create_directory(d / "r"); },
         with(image, {"--report", "{d}/r"}),
         exit_cant_create,
         "directory",
         {"r"}},
        {"report_is_a_fifo",
         [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "r.json").c_str(), 0644), 0); },
         with(image, {"--report", "{d}/r.json"}),
         exit_cant_create,
         "FIFO",
         {"r.json"}},
        {"report_is_a_device",
         {},
         with(image, {"--report", "/dev/full"}),
         exit_cant_create,
         "character device",
         {"/dev/full"}},
        {"report_in_a_missing_directory",
         {},
         with(image, {"--report", "{d}/no/r.json"}),
         exit_cant_create,
         "No such file",
         {"no"}},
        {"report_kept_when_the_image_is_missing",
         old_report,
         {"{d}/none.elf", "--report", "{d}/report.json"},
         exit_no_input,
         "No such file",
         {"report.json"}},
        {"report_kept_when_the_image_is_refused",
         old_report,
         {"/dev/null", "--report", "{d}/report.json"},
         exit_data,
         "truncated",
         {"report.json"}},
        // --- standard output
        {"stdout_full",
         {},
         {program_path("uart_hello")},
         exit_cant_create,
         "standard output",
         {"/dev/full"},
         "/dev/full",
         {},
         2},
        {"stdout_closed",
         {},
         {program_path("uart_hello")},
         exit_cant_create,
         "standard output: cannot write: Broken pipe",
         {},
         "",
         {},
         2,
         true},
        // --- the command line
        {"no_image", {}, {}, exit_usage, "no image", {}},
        {"two_images",
         {},
         with(image, {"{d}/image.elf"}),
         exit_usage,
         "more than one image",
         {"image.elf"}},
        {"unknown_option",
         {},
         with(image, {"--bogus"}),
         exit_usage,
         "unknown option --bogus (corvane-board --help gives the usage)",
         {}},
        // After "--" every argument is a path, whatever it begins with.
        {"option_after_double_dash_is_a_path",
         {},
         {"--", "--ram"},
         exit_no_input,
         "corvane-board: --ram: cannot read: No such file",
         {}},
        {"image_after_double_dash", {}, with({"--"}, image), host::exit_halted, "halted at", {}},
        {"missing_value", {}, with(image, {"--max-insns"}), exit_usage, "needs a value", {}},
        {"repeated_option",
         {},
         with(image, {"--ram", "64", "--ram", "64"}),
         exit_usage,
         "given twice",
         {}},
        {"repeated_flag",
         {},
         with(image, {"--run-kernel", "--run-kernel"}),
         exit_usage,
         "given twice",
         {}},
        {"repeated_report",
         old_report,
         with(image, {"--report", "{d}/report.json", "--report", "{d}/report.json"}),
         exit_usage,
         "given twice",
         {"report.json"}},
        // Numbers: one syntax, host::parse_number's, in both tools.
        {"word_not_a_number",
         {},
         with(image, {"--ram", "lots"}),
         exit_usage,
         "--ram: not a decimal or 0x hex number: lots",
         {}},
        {"negative", {}, with(image, {"--max-insns", "-1"}), exit_usage, "hex number: -1", {}},
        {"plus_sign", {}, with(image, {"--max-insns", "+5"}), exit_usage, "hex number: +5", {}},
        {"leading_blank", {}, with(image, {"--max-insns", " 5"}), exit_usage, "hex number:  5", {}},
        {"bare_0x", {}, with(image, {"--at", "0x"}), exit_usage, "hex number: 0x", {}},
        {"octal_prefix", {}, with(image, {"--ram", "0o10"}), exit_usage, "hex number: 0o10", {}},
        {"hex_digit_in_decimal",
         {},
         with(image, {"--ram", "1f"}),
         exit_usage,
         "hex number: 1f",
         {}},
        // As corvane-image refuses it: not octal, and not ten either.
        {"decimal_leading_zero",
         {},
         with(image, {"--ram", "010"}),
         exit_usage,
         "--ram: not a decimal or 0x hex number: 010",
         {}},
        {"hex_option_not_hex",
         {},
         with(image, {"--pattern", "0x12z"}),
         exit_usage,
         "--pattern: not a hex number: 0x12z",
         {}},
        {"hex_option_leading_zeros",
         {},
         with(image, {"--status", "00400004"}),
         host::exit_halted,
         "halted at",
         {}},
        {"word_too_large",
         {},
         with(image, {"--args", "0x100000000,0,0,0"}),
         exit_usage,
         "--args: more than 0xFFFFFFFF: 0x100000000",
         {}},
        {"ram_zero", {}, with(image, {"--ram", "0"}), exit_usage, "at least 1 MiB", {}},
        {"ram_too_large",
         {},
         with(image, {"--ram", "449"}),
         exit_usage,
         "--ram: more than 448: 449",
         {}},
        {"args_three_words", {}, with(image, {"--args", "1,2,3"}), exit_usage, "four words", {}},
        {"digest_outside_ram",
         {},
         with(image, {"--digest", "0x90000000,16"}),
         exit_usage,
         "digest",
         {}},
        {"report_empty_name", {}, with(image, {"--report", ""}), exit_usage, "--report", {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Inputs, Hostile, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

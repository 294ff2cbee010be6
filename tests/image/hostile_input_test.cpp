// corvane-image under hostile and careless command lines: one line naming
// the file and the cause, the documented exit status, no signal, and every
// file that was there before exactly as it was (content and type).
#include <sys/stat.h>

#include <map>

#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

const std::string tool = CORVANE_BIN_DIR "/corvane-image";

// A file as a test can compare it: its type, and its content or link target.
struct FileState {
    fs::file_type type;
    std::string content;
    bool operator==(const FileState&) const = default;
};

FileState state(const fs::path& p)
{
    const fs::file_type t = fs::symlink_status(p).type();
    if (t == fs::file_type::regular)
        return {t, read_text(p)};
    if (t == fs::file_type::symlink)
        return {t, fs::read_symlink(p).string()};
    return {t, {}};
}

// A valid ready stream of the test kernel, as corvane-image compresses it;
// made once.
const Bytes& good_stream()
{
    static const Bytes stream = liblzma_encode(test_kernel(0x4000), image_settings());
    return stream;
}

struct HostileCase {
    const char* name;
    // Adds to the fixture (k.bin, s.lzma, old.elf from an earlier run, the
    // directory d); may be null.
    void (*prepare)(const fs::path& dir);
    // "@name" stands for dir/name, in the arguments and the variables alike.
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    const char* word;  // in the message (on stdout, for a build that succeeds)
    std::vector<std::string> unchanged;
    bool stdout_closed = false;  // stdout a pipe nobody reads
};

void stream_cut_by(const fs::path& d, size_t n)
{
    Bytes s = good_stream();
    s.resize(s.size() - n);
    write_file(d / "cut.lzma", s);
}

const HostileCase hostile_cases[] = {
    // Inputs that cannot be read: 66.
    {"directory_as_kernel",
     nullptr,
     {"@d", "-o", "@old.elf"},
     {},
     66,
     "@d: cannot read: Is a directory",
     {"@old.elf", "@d"}},
    {"read_error",
     nullptr,
     {"/proc/self/mem", "-o", "@old.elf"},
     {},
     66,
     "Input/output error",
     {"@old.elf"}},
    {"line_feed_in_the_name",
     nullptr,
     {"@new\nline\t.bin", "-o", "@old.elf"},
     {},
     66,
     "new\\nline\\t.bin: cannot read: No such file",
     {"@old.elf"}},
    {"missing_kernel",
     nullptr,
     {"@none.bin", "-o", "@old.elf"},
     {},
     66,
     "@none.bin: cannot read: No such file",
     {"@old.elf"}},
    // Endless inputs, read no further than the room: 65.
    {"endless_kernel",
     nullptr,
     {"/dev/zero", "-o", "@old.elf"},
     {},
     65,
     "larger than the 0x01FFF000",
     {"@old.elf"}},
    {"endless_stream",
     nullptr,
     {"--payload", "/dev/urandom", "-o", "@old.elf"},
     {},
     65,
     "larger than the 0x01FFF000",
     {"@old.elf"}},
    // Contents refused: 65.
    {"empty_kernel",
     [](const fs::path& d) { write_file(d / "e.bin", {}); },
     {"@e.bin", "-o", "@old.elf"},
     {},
     65,
     "@e.bin: the kernel is empty",
     {"@old.elf", "@e.bin"}},
    {"stream_cut_by_one_byte",
     [](const fs::path& d) { stream_cut_by(d, 1); },
     {"--payload", "@cut.lzma", "-o", "@old.elf"},
     {},
     65,
     "it is cut short, or the recorded size is too large",
     {"@old.elf", "@cut.lzma"}},
    {"one_byte_behind_the_stream",
     [](const fs::path& d) {
         Bytes s = good_stream();
         s.push_back(0);
         write_file(d / "long.lzma", s);
     },
     {"--payload", "@long.lzma", "-o", "@old.elf"},
     {},
     65,
     "1 byte follows the stream's end",
     {"@old.elf"}},
    // No scratch directory: 71, naming TMPDIR.
    {"tmpdir_missing",
     nullptr,
     {"@k.bin", "-o", "@old.elf"},
     {{"TMPDIR", "@none"}},
     71,
     "TMPDIR @none: cannot create a scratch directory: No such file",
     {"@old.elf"}},
    {"tmpdir_a_file",
     nullptr,
     {"@k.bin", "-o", "@old.elf"},
     {{"TMPDIR", "@k.bin"}},
     71,
     "TMPDIR @k.bin: cannot create a scratch directory: Not a directory",
     {"@old.elf", "@k.bin"}},
    // Two paths naming one file: 64, before anything is read or written.
    {"output_is_the_kernel",
     nullptr,
     {"@k.bin", "-o", "@./k.bin"},
     {},
     64,
     "names the same file as the kernel",
     {"@k.bin"}},
    {"output_is_a_hard_link_to_the_stream",
     [](const fs::path& d) { fs::create_hard_link(d / "s.lzma", d / "hl.elf"); },
     {"--payload", "@s.lzma", "-o", "@hl.elf"},
     {},
     64,
     "names the same file as the stream",
     {"@s.lzma", "@hl.elf"}},
    {"bin_through_a_link_to_the_kernel",
     [](const fs::path& d) { fs::create_symlink("k.bin", d / "link"); },
     {"@k.bin", "-o", "@new.elf", "--bin", "@link"},
     {},
     64,
     "--bin @link names the same file as the kernel",
     {"@k.bin", "@link", "@new.elf"}},
    {"elf_and_bin_one_new_file",
     nullptr,
     {"@k.bin", "-o", "@x", "--bin", "@./x"},
     {},
     64,
     "--bin @./x names the same file as -o @x",
     {"@x"}},
    {"elf_and_map_one_old_file",
     nullptr,
     {"@k.bin", "-o", "@old.elf", "--map", "@old.elf"},
     {},
     64,
     "--map @old.elf names the same file as -o",
     {"@old.elf"}},
    // Destinations that cannot take an output: 73, and nothing written.
    {"fifo_as_bin",
     [](const fs::path& d) { ::mkfifo((d / "fifo").c_str(), 0644); },
     {"@k.bin", "-o", "@old.elf", "--bin", "@fifo"},
     {},
     73,
     "@fifo: cannot write: it is a FIFO, not a regular file",
     {"@fifo", "@old.elf"}},
    {"device_as_output",
     nullptr,
     {"@k.bin", "-o", "/dev/null"},
     {},
     73,
     "/dev/null: cannot write: it is a character device",
     {"/dev/null"}},
    {"directory_as_bin_beside_an_old_output",
     nullptr,
     {"@k.bin", "-o", "@old.elf", "--bin", "@d"},
     {},
     73,
     "@d: cannot write: it is a directory",
     {"@old.elf", "@d"}},
    {"missing_output_directory",
     nullptr,
     {"@k.bin", "-o", "@old.elf", "--map", "@none/loader.map"},
     {},
     73,
     "@none/loader.map: cannot write in @none: No such file",
     {"@old.elf"}},
    // Command lines that are wrong: 64.
    {"repeated_option",
     nullptr,
     {"@k.bin", "-o", "@a.elf", "-o", "@old.elf"},
     {},
     64,
     "-o given twice",
     {"@old.elf"}},
    {"settings_with_a_ready_stream",
     nullptr,
     {"--payload", "@s.lzma", "--lc", "0", "-o", "@old.elf"},
     {},
     64,
     "apply to a kernel only",
     {"@old.elf"}},
    {"number_with_a_leading_zero",
     nullptr,
     {"@k.bin", "--lc", "010", "-o", "@old.elf"},
     {},
     64,
     "--lc: not a decimal or 0x hex number: 010",
     {"@old.elf"}},
    {"number_beyond_32_bits",
     nullptr,
     {"@k.bin", "--dict", "0x100000000", "-o", "@old.elf"},
     {},
     64,
     "--dict: more than 0xFFFFFFFF",
     {"@old.elf"}},
    {"settings_out_of_range",
     nullptr,
     {"@k.bin", "--lc", "4", "--lp", "1", "--pb", "5", "-o", "@old.elf"},
     {},
     64,
     "LZMA settings out of range: lc 4 + lp 1 is 5, more than 4; pb 5 is more than 4",
     {"@old.elf"}},
    {"unknown_option",
     nullptr,
     {"@k.bin", "--out", "@old.elf"},
     {},
     64,
     "unknown option --out",
     {"@old.elf"}},
    {"unchecked_without_a_stream",
     nullptr,
     {"@k.bin", "--unchecked", "-o", "@old.elf"},
     {},
     64,
     "--unchecked applies to --payload only",
     {"@old.elf"}},
    {"two_kernels",
     nullptr,
     {"@k.bin", "@s.lzma", "-o", "@old.elf"},
     {},
     64,
     "more than one kernel",
     {"@old.elf"}},
    {"missing_value", nullptr, {"@k.bin", "-o"}, {}, 64, "-o needs a value", {"@k.bin"}},
    // After "--" every argument is a path, whatever it begins with.
    {"option_after_double_dash_is_a_path",
     nullptr,
     {"-o", "@old.elf", "--", "--help"},
     {},
     66,
     "corvane-image: --help: cannot read: No such file",
     {"@old.elf"}},
    {"output_option_after_double_dash",
     nullptr,
     {"@k.bin", "--", "-o", "@old.elf"},
     {},
     64,
     "more than one kernel given: @k.bin and -o",
     {"@old.elf"}},
    {"kernel_after_double_dash",
     nullptr,
     {"-o", "@new.elf", "--", "@k.bin"},
     {},
     0,
     "payload ",
     {}},
    // Standard output closed behind a pipe: the outputs are in place (the
    // summary comes last), and the lost summary is said, not a SIGPIPE.
    {"stdout_closed",
     nullptr,
     {"@k.bin", "-o", "@new.elf"},
     {},
     73,
     "standard output: cannot write: Broken pipe",
     {"@k.bin"},
     true},
    // The caller's environment does not reach the linker.
    {"linker_environment",
     nullptr,
     {"@k.bin", "-o", "@old.elf"},
     {{"GNUTARGET", "binary"}, {"LD_LIBRARY_PATH", "@d"}},
     0,
     "payload_start  0x82001600",
     {"@k.bin"}},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string expand(const std::string& s, const fs::path& dir)
{
    return s.rfind('@', 0) == 0 ? (dir / s.substr(1)).string() : s;
}

class Hostile : public ScratchTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(Hostile, OneLineTheStatusAndNothingLost)
{
    const HostileCase& c = GetParam();
    write_file(dir / "k.bin", test_kernel(0x4000));
    write_file(dir / "s.lzma", good_stream());
    write_file(dir / "old.elf", Bytes{'o', 'l', 'd'});
    fs::create_directory(dir / "d");
    if (c.prepare)
        c.prepare(dir);
    std::map<std::string, FileState> before;
    for (const auto& f : c.unchanged)
        before[f] = state(expand(f, dir));

    std::vector<std::string> argv = {tool};
    for (const auto& a : c.args)
        argv.push_back(expand(a, dir));
    CommandOptions o;
    o.stdout_closed = c.stdout_closed;
    for (const auto& [name, value] : c.env)
        o.env.emplace_back(name, expand(value, dir));
    const CommandResult r = run_command(argv, o);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    std::string word = c.word;
    for (size_t at; (at = word.find('@')) != std::string::npos;)
        word.replace(at, 1, dir.string() + "/");
    if (c.status == 0) {
        EXPECT_NE(r.out.find(word), std::string::npos) << r.out;
    } else {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("corvane-image: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
        for (const auto& [f, s] : before)
            EXPECT_EQ(state(expand(f, dir)), s) << f;
    }
    EXPECT_FALSE(staging_left(dir));
    EXPECT_TRUE(r.tmp_left.empty());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Hostile, ::testing::ValuesIn(hostile_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

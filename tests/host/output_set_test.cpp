// The output set: destinations checked before anything is written, links
// followed, outputs in place together or not at all, old files kept.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/exit_status.h"
#include "host/output_set.h"
#include "host/tool_error.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using host::exit_cant_create;
using host::OutputSet;
using host::ToolError;

struct DestinationCase {
    const char* name;
    // Prepares dir and returns the destination to give.
    std::string (*prepare)(const fs::path& dir);
    const char* refusal;  // part of the message, or null when the output is written
    const char* written;  // where the content must end up (relative to dir)
    mode_t mode;          // its permission bits
};

void PrintTo(const DestinationCase& c, std::ostream* os) { *os << c.name; }

std::string make_old(const fs::path& d, const char* name, mode_t mode)
{
    write_text(d / name, "old");
    fs::permissions(d / name, fs::perms(mode));
    return (d / name).string();
}

const std::string long_name(255, 'n');

const DestinationCase destinations[] = {
    {"new_file", [](const fs::path& d) { return (d / "out").string(); }, nullptr, "out", 0644},
    {"old_file_keeps_its_mode", [](const fs::path& d) { return make_old(d, "out", 0600); }, nullptr,
     "out", 0600},
    {"symbolic_link_to_a_file",
     [](const fs::path& d) {
         make_old(d, "out", 0640);
         fs::create_symlink("out", d / "link");
         return (d / "link").string();
     },
     nullptr, "out", 0640},
    {"dangling_symbolic_link",
     [](const fs::path& d) {
         fs::create_symlink("made", d / "link");
         return (d / "link").string();
     },
     nullptr, "made", 0644},
    {"name_of_255_bytes", [](const fs::path& d) { return (d / long_name).string(); }, nullptr,
     long_name.c_str(), 0644},
    {"fifo",
     [](const fs::path& d) {
         ::mkfifo((d / "out").c_str(), 0644);
         return (d / "out").string();
     },
     "cannot write: it is a FIFO, not a regular file", nullptr, 0},
    {"symbolic_link_to_a_fifo",
     [](const fs::path& d) {
         ::mkfifo((d / "fifo").c_str(), 0644);
         fs::create_symlink("fifo", d / "link");
         return (d / "link").string();
     },
     "cannot write: it is a FIFO, not a regular file", nullptr, 0},
    {"character_device", [](const fs::path&) { return std::string("/dev/null"); },
     "cannot write: it is a character device, not a regular file", nullptr, 0},
    {"directory",
     [](const fs::path& d) {
         fs::create_directory(d / "out");
         return (d / "out").string();
     },
     "cannot write: it is a directory, not a regular file", nullptr, 0},
    {"directory_spelled_with_a_slash",
     [](const fs::path& d) {
         fs::create_directory(d / "out");
         return (d / "out/").string();
     },
     "cannot write: Is a directory", nullptr, 0},
    {"missing_directory", [](const fs::path& d) { return (d / "none/out").string(); },
     "No such file or directory", nullptr, 0},
    {"link_loop",
     [](const fs::path& d) {
         fs::create_symlink("loop", d / "loop");
         return (d / "loop").string();
     },
     "cannot write: Too many levels of symbolic links", nullptr, 0},
};

class Destination : public ScratchTest, public ::testing::WithParamInterface<DestinationCase> {
protected:
    mode_t saved_mask_ = 0;
    void SetUp() override
    {
        ScratchTest::SetUp();
        saved_mask_ = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(saved_mask_);
        ScratchTest::TearDown();
    }
};

// The type of every entry in dir, so that a refusal can be shown to change none.
std::vector<std::pair<std::string, fs::file_type>> types(const fs::path& d)
{
    std::vector<std::pair<std::string, fs::file_type>> t;
    for (const auto& e : fs::directory_iterator(d))
        t.emplace_back(e.path().filename().string(), e.symlink_status().type());
    std::sort(t.begin(), t.end());
    return t;
}

TEST_P(Destination, IsCheckedBeforeAnythingIsWritten)
{
    const DestinationCase& c = GetParam();
    const std::string dest = c.prepare(dir);
    const auto before = types(dir);
    const auto dest_type = fs::symlink_status(dest).type();
    const auto dev_null_type = fs::symlink_status("/dev/null").type();
    try {
        OutputSet out;
        const size_t i = out.add(dest);
        out.write(i, "new", 3);
        out.commit();
        EXPECT_EQ(c.refusal, nullptr) << dest << " was written";
    } catch (const ToolError& e) {
        ASSERT_NE(c.refusal, nullptr) << e.what();
        EXPECT_EQ(e.status(), exit_cant_create);
        EXPECT_EQ(std::string(e.what()).rfind(dest + ": ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        EXPECT_EQ(types(dir), before);
    }
    EXPECT_EQ(fs::symlink_status("/dev/null").type(), dev_null_type);
    if (c.written) {
        EXPECT_EQ(read_text(dir / c.written), "new");
        EXPECT_EQ(fs::status(dir / c.written).permissions(), fs::perms(c.mode));
        // A link given as the destination stays a link.
        EXPECT_EQ(fs::symlink_status(dest).type(),
                  dest_type == fs::file_type::not_found ? fs::file_type::regular : dest_type);
    }
    EXPECT_FALSE(staging_left(dir));
}

INSTANTIATE_TEST_SUITE_P(Paths, Destination, ::testing::ValuesIn(destinations),
                         [](const auto& info) { return std::string(info.param.name); });

// Two outputs in two directories; the first exists beforehand or not, the
// second is broken between writing and commit.
struct CommitCase {
    const char* name;
    bool first_existed;
    void (*break_second)(const fs::path& second_dir);
    const char* refusal;
};

void PrintTo(const CommitCase& c, std::ostream* os) { *os << c.name; }

void remove_staged_file(const fs::path& d)
{
    for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind(".corvane-", 0) == 0)
            fs::remove(e.path() / "new");
}
void fifo_in_place(const fs::path& d)
{
    fs::remove(d / "out");
    ::mkfifo((d / "out").c_str(), 0644);
}

const CommitCase commit_cases[] = {
    {"rename_fails_after_a_replacement", true, remove_staged_file, "No such file"},
    {"rename_fails_after_a_new_file", false, remove_staged_file, "No such file"},
    {"destination_became_a_fifo", true, fifo_in_place, "it is a FIFO"},
};

class Commit : public ScratchTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(Commit, FailureLeavesEveryDestinationAsItWas)
{
    const CommitCase& c = GetParam();
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    if (c.first_existed)
        write_text(dir / "a/out", "old a");
    write_text(dir / "b/out", "old b");
    struct stat before {};
    ::stat((dir / "a/out").c_str(), &before);
    try {
        OutputSet out;
        out.write(out.add(path("a/out")), "new a", 5);
        out.write(out.add(path("b/out")), "new b", 5);
        c.break_second(dir / "b");
        out.commit();
        ADD_FAILURE() << "committed";
    } catch (const ToolError& e) {
        EXPECT_EQ(e.status(), exit_cant_create);
        EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
    }
    if (c.first_existed) {
        EXPECT_EQ(read_text(dir / "a/out"), "old a");
        struct stat after {};
        ::stat((dir / "a/out").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the old file itself is back";
    } else {
        EXPECT_FALSE(fs::exists(dir / "a/out"));
    }
    EXPECT_FALSE(staging_left(dir));
}

INSTANTIATE_TEST_SUITE_P(Steps, Commit, ::testing::ValuesIn(commit_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using Outputs = ScratchTest;

TEST_F(Outputs, AppearTogetherAtCommitAndNotWithoutIt)
{
    write_text(dir / "old", "old");
    {
        OutputSet out;
        out.write(out.add(path("old")), "new 1", 5);
        out.write(out.add(path("fresh")), "new 2", 5);
        EXPECT_EQ(read_text(dir / "old"), "old");
        EXPECT_FALSE(fs::exists(dir / "fresh"));
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"old"});
    EXPECT_EQ(read_text(dir / "old"), "old");

    OutputSet out;
    out.write(out.add(path("old")), "new 1", 5);
    out.write(out.add(path("fresh")), "new 2", 5);
    out.commit();
    EXPECT_EQ(read_text(dir / "old"), "new 1");
    EXPECT_EQ(read_text(dir / "fresh"), "new 2");
}

}  // namespace
}  // namespace corvane::test

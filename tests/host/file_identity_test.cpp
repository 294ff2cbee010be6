// same_file judges by the files, not by the spelling.
#include <unistd.h>

#include "host/file_identity.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using host::follow_links;
using host::same_file;

struct SameCase {
    const char* name;
    const char* a;
    const char* b;
    bool same;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

// In dir: file f, g (another file), hard link h to f, symbolic link s to f,
// dangling symbolic link d to "new", sub/ a directory, up a link to sub/..
const SameCase same_cases[] = {
    {"one_spelling", "f", "f", true},
    {"dot_slash", "f", "./f", true},
    {"through_a_directory", "sub/../f", "f", true},
    {"through_a_linked_directory", "up/f", "f", true},
    {"hard_link", "h", "f", true},
    {"symbolic_link", "s", "f", true},
    {"two_files", "f", "g", false},
    {"not_yet_created", "new", "./new", true},
    {"dangling_link_and_its_target", "d", "new", true},
    {"two_new_files", "new", "other", false},
    {"new_file_and_an_existing_one", "new", "f", false},
    {"in_a_missing_directory", "none/x", "none/x", false},
};

class SameFile : public ScratchTest, public ::testing::WithParamInterface<SameCase> {};

TEST_P(SameFile, ComparesTheFiles)
{
    write_text(dir / "f", "f");
    write_text(dir / "g", "g");
    fs::create_hard_link(dir / "f", dir / "h");
    fs::create_symlink("f", dir / "s");
    fs::create_symlink("new", dir / "d");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink("sub/..", dir / "up");
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const SameCase& c = GetParam();
    EXPECT_EQ(same_file(c.a, c.b), c.same);
    EXPECT_EQ(same_file(path(c.a), c.b), c.same);
    ASSERT_EQ(::chdir("/"), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, SameFile, ::testing::ValuesIn(same_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using FollowLinks = ScratchTest;

TEST_F(FollowLinks, EndsAtTheFileALinkChainWouldWrite)
{
    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/b", dir / "a");
    fs::create_symlink("../c", dir / "sub/b");
    EXPECT_EQ(fs::path(follow_links(path("a"))).lexically_normal(), dir / "c");
    fs::create_symlink("loop", dir / "loop");
    EXPECT_EQ(follow_links(path("loop")), path("loop"));
}

}  // namespace
}  // namespace corvane::test

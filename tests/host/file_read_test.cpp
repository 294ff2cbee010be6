// read_bounded: whole files below the bound, the bound plus one byte above
// it however endless the file, and the system's text for what cannot be read.
#include <unistd.h>

#include <algorithm>
#include <span>

#include "host/exit_status.h"
#include "host/file_read.h"
#include "host/tool_error.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using host::exit_no_input;
using host::read_bounded;
using host::ToolError;

struct ReadCase {
    const char* name;
    // Makes the file in dir and returns the path to read.
    std::string (*prepare)(const fs::path& dir);
    size_t limit;
    size_t size;          // bytes returned, when readable
    const char* refusal;  // the system's text in the message, or null
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

const ReadCase read_cases[] = {
    {"empty", [](const fs::path& d) { return (write_text(d / "f", ""), d / "f").string(); }, 4, 0,
     nullptr},
    {"below_the_limit",
     [](const fs::path& d) { return (write_text(d / "f", "abc"), d / "f").string(); }, 4, 3,
     nullptr},
    {"at_the_limit",
     [](const fs::path& d) { return (write_text(d / "f", "abcd"), d / "f").string(); }, 4, 4,
     nullptr},
    {"above_the_limit",
     [](const fs::path& d) {
         return (write_text(d / "f", std::string(100000, 'x')), d / "f").string();
     },
     4, 5, nullptr},
    {"endless_device", [](const fs::path&) { return std::string("/dev/zero"); }, 200000, 200001,
     nullptr},
    {"missing", [](const fs::path& d) { return (d / "none").string(); }, 4, 0,
     "cannot read: No such file or directory"},
    {"directory", [](const fs::path& d) { return d.string(); }, 4, 0,
     "cannot read: Is a directory"},
    // Reading this process's memory from address 0 fails with EIO.
    {"read_error", [](const fs::path&) { return std::string("/proc/self/mem"); }, 4, 0,
     "cannot read: Input/output error"},
};

class ReadBounded : public ScratchTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBounded, ReadsNoFurtherThanTheLimitPlusOne)
{
    const ReadCase& c = GetParam();
    const std::string p = c.prepare(dir);
    if (!c.refusal) {
        const Bytes b = read_bounded(p, c.limit);
        EXPECT_EQ(b.size(), c.size);
        return;
    }
    try {
        read_bounded(p, c.limit);
        ADD_FAILURE() << "read " << p;
    } catch (const ToolError& e) {
        EXPECT_EQ(e.status(), exit_no_input);
        EXPECT_EQ(std::string(e.what()), p + ": " + c.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadBounded, ::testing::ValuesIn(read_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using ReadContent = ScratchTest;

TEST_F(ReadContent, GivesTheFilesBytes)
{
    std::string text(70000, 0);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char(i * 7);
    write_text(dir / "f", text);
    const Bytes b = read_bounded(path("f"), text.size());
    EXPECT_EQ(std::string(b.begin(), b.end()), text);
}

// A head check sees the first bytes (all there are, for a shorter file)
// before the rest is read; when it refuses, read_bounded throws what it
// threw.
struct HeadCase {
    const char* name;
    std::string (*prepare)(const fs::path& dir);
    size_t limit;
    size_t head;
    bool refuse;
    size_t seen;  // bytes the check was given
    size_t size;  // bytes returned, when not refused
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.name; }

std::string file_of(const fs::path& d, size_t n)
{
    std::string text(n, 0);
    for (size_t i = 0; i < n; ++i)
        text[i] = char(i * 7 + 1);
    write_text(d / "f", text);
    return (d / "f").string();
}

const HeadCase head_cases[] = {
    {"accepted", [](const fs::path& d) { return file_of(d, 70000); }, 100000, 52, false, 52, 70000},
    {"shorter_than_the_head", [](const fs::path& d) { return file_of(d, 5); }, 100, 52, false, 5,
     5},
    {"refused", [](const fs::path& d) { return file_of(d, 70000); }, 100000, 52, true, 52, 0},
    // Refused after 52 bytes of a device that would give the whole bound.
    {"refused_endless_device", [](const fs::path&) { return std::string("/dev/zero"); },
     size_t(1) << 30, 52, true, 52, 0},
};

class HeadChecked : public ScratchTest, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadChecked, SeesTheHeadFirst)
{
    const HeadCase& c = GetParam();
    const std::string p = c.prepare(dir);
    Bytes seen;
    const host::HeadCheck check{c.head, [&](std::span<const uint8_t> head) {
                                    seen.assign(head.begin(), head.end());
                                    if (c.refuse)
                                        throw ToolError(host::exit_data, "refused");
                                }};
    try {
        const Bytes b = read_bounded(p, c.limit, check);
        EXPECT_FALSE(c.refuse);
        EXPECT_EQ(b.size(), c.size);
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), b.begin()));
    } catch (const ToolError& e) {
        EXPECT_TRUE(c.refuse) << e.what();
        EXPECT_EQ(e.status(), host::exit_data);
    }
    EXPECT_EQ(seen.size(), c.seen);
}

INSTANTIATE_TEST_SUITE_P(Files, HeadChecked, ::testing::ValuesIn(head_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Of a pipe, nothing behind a refused head has been read: it is still in
// the pipe.
TEST(HeadCheckedPipe, LeavesWhatFollowsTheHeadUnread)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string data(100, 'x');
    ASSERT_EQ(::write(fds[1], data.data(), data.size()), ssize_t(data.size()));
    ::close(fds[1]);
    const host::HeadCheck refuse{
        10, [](std::span<const uint8_t>) { throw ToolError(host::exit_data, "refused"); }};
    EXPECT_THROW(read_bounded("/dev/fd/" + std::to_string(fds[0]), 1000, refuse), ToolError);
    char rest[200];
    EXPECT_EQ(::read(fds[0], rest, sizeof rest), 90);
    ::close(fds[0]);
}

}  // namespace
}  // namespace corvane::test

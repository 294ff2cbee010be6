// read_bounded: whole files below the bound, the bound plus one byte above
// it however endless the file, and the system's text for what cannot be read.
#include <unistd.h>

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

}  // namespace
}  // namespace corvane::test

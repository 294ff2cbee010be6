// lp_Print through console_print on the host's fake port: the exact bytes on
// the line for each format, the fatal path, and the console_write calls.
#include <gtest/gtest.h>

#include <array>

#include "console/console.h"
#include "tests/console/console_cases.h"
#include "tests/console/fake_port.h"

// The link wraps console_write (-Wl,--wrap=console_write), so every call the
// formatter makes passes through here.
namespace corvane::test {
namespace {
bool recording = false;
std::vector<WriteCall> calls;
}  // namespace
}  // namespace corvane::test

extern "C" void __real_console_write(uint32_t context, const char* text, int32_t length);
extern "C" void __wrap_console_write(uint32_t context, const char* text, int32_t length)
{
    using namespace corvane::test;
    if (recording) {
        EXPECT_EQ(context, 0u);
        calls.push_back({std::string(text, length > 0 ? length : 0), length});
    }
    __real_console_write(context, text, length);
}

namespace corvane::test {
namespace {

void print(const std::string& format, const std::vector<Arg>& args)
{
    std::array<uint32_t, console_print_host_words> w{};
    ASSERT_LE(args.size(), w.size());
    for (size_t i = 0; i < args.size(); ++i) {
        w[i] = args[i].is_text ? low_text(args[i].text) : args[i].word;
    }
    console_print(format.c_str(), w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
}

class Formatter : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Formatter, SendsExactlyTheseBytes)
{
    const PrintCase& c = GetParam();
    fake_port.reset(1);
    reset_low_texts();
    if (c.halts) {
        EXPECT_THROW(print(c.format, c.args), Halted);
    } else {
        EXPECT_NO_THROW(print(c.format, c.args));
    }
    EXPECT_EQ(fake_port.line(), c.port);
    EXPECT_TRUE(fake_port.stray.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, Formatter, ::testing::ValuesIn(print_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Formatter, WritesEachRunAndFieldInOneCall)
{
    fake_port.reset();
    calls.clear();
    recording = true;
    const uint32_t words[] = {1, 2};
    lp_Print("%d%d", words);
    recording = false;
    EXPECT_EQ(calls, two_numbers_calls);
    EXPECT_EQ(fake_port.line(), "12");
}

TEST(Formatter, FatalMessageIsTheLastWrite)
{
    fake_port.reset();
    calls.clear();
    recording = true;
    reset_low_texts();
    const uint32_t words[] = {7, low_text("x")};
    EXPECT_THROW(lp_Print("a%da%300s", words), Halted);
    recording = false;
    const std::vector<WriteCall> expected = {{"a", 1}, {"7", 1}, {"a", 1}, {fatal_message, 24}};
    EXPECT_EQ(calls, expected);
}

}  // namespace
}  // namespace corvane::test

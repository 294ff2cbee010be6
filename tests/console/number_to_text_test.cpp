// number_to_text on the host: each field, its length, and nothing written
// behind it.
#include <gtest/gtest.h>

#include <cstring>

#include "console/console.h"
#include "tests/console/console_cases.h"

namespace corvane::test {
namespace {

class NumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToText, WritesExactlyTheField)
{
    const NumberCase& c = GetParam();
    char buffer[320];
    std::memset(buffer, 0xA5, sizeof buffer);
    const int32_t length = number_to_text(buffer, c.value, c.base, c.negative, c.width,
                                          c.left_adjust, c.pad, c.upper_case);
    ASSERT_EQ(length, static_cast<int32_t>(c.field.size()));
    EXPECT_EQ(std::string(buffer, length), c.field);
    for (size_t i = length; i < sizeof buffer; ++i) {
        ASSERT_EQ(static_cast<uint8_t>(buffer[i]), 0xA5) << "stray write at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NumberToText, ::testing::ValuesIn(number_cases()),
                         [](const auto& info) { return number_case_name(info.param); });

}  // namespace
}  // namespace corvane::test

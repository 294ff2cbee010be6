// number_to_text on the host: each field, its length, and nothing written
// behind it.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/console/console_cases.h"
#include "tests/support/canary.h"

namespace corvane::test {
namespace {

class NumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberToText, WritesExactlyTheField)
{
    const NumberCase& c = GetParam();
    Canary buffer(256);  // the widest field of the table
    const int32_t length = number_to_text(reinterpret_cast<char*>(buffer.data()), c.value, c.base,
                                          c.negative, c.width, c.left_adjust, c.pad, c.upper_case);
    ASSERT_EQ(length, static_cast<int32_t>(c.field.size()));
    EXPECT_TRUE(buffer.holds(Bytes(c.field.begin(), c.field.end()), length));
}

INSTANTIATE_TEST_SUITE_P(Table, NumberToText, ::testing::ValuesIn(number_cases()),
                         [](const auto& info) { return number_case_name(info.param); });

}  // namespace
}  // namespace corvane::test

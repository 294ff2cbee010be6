// parse_number: the one syntax of both tools' numbers, each row a text as
// given, the value it reads as or the message that refuses it.
#include "host/exit_status.h"
#include "host/number.h"
#include "host/tool_error.h"
#include "tests/support/files.h"

namespace corvane::test {
namespace {

using host::NumberForm;

struct NumberCase {
    const char* name;
    const char* text;
    NumberForm form;
    uint64_t limit;
    uint64_t value;       // when read
    const char* refusal;  // the whole message, or null when read
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

constexpr auto dec = NumberForm::decimal_or_hex;
constexpr auto hex = NumberForm::hex;
constexpr uint64_t word = 0xFFFFFFFF, all = ~uint64_t{0};

const NumberCase number_cases[] = {
    {"zero", "0", dec, word, 0, nullptr},
    {"decimal", "4096", dec, word, 4096, nullptr},
    {"hex", "0x1F", dec, word, 0x1f, nullptr},
    {"hex_upper_prefix", "0XfF", dec, word, 0xff, nullptr},
    {"hex_leading_zeros", "0x0010", dec, word, 0x10, nullptr},
    {"word_limit", "4294967295", dec, word, 0xFFFFFFFF, nullptr},
    {"all_ones_64", "0xFFFFFFFFFFFFFFFF", dec, all, all, nullptr},
    {"plain_hex", "00400004", hex, word, 0x400004, nullptr},
    {"plain_hex_with_prefix", "0x0040ff13", hex, word, 0x40ff13, nullptr},
    {"decimal_leading_zero", "010", dec, word, 0, "--ram: not a decimal or 0x hex number: 010"},
    {"decimal_zeros", "00", dec, word, 0, "--ram: not a decimal or 0x hex number: 00"},
    {"empty", "", dec, word, 0, "--ram: not a decimal or 0x hex number: "},
    {"bare_prefix", "0x", dec, word, 0, "--ram: not a decimal or 0x hex number: 0x"},
    {"minus", "-1", dec, word, 0, "--ram: not a decimal or 0x hex number: -1"},
    {"plus", "+5", dec, word, 0, "--ram: not a decimal or 0x hex number: +5"},
    {"leading_space", " 5", dec, word, 0, "--ram: not a decimal or 0x hex number:  5"},
    {"trailing_space", "5 ", dec, word, 0, "--ram: not a decimal or 0x hex number: 5 "},
    {"hex_digit_in_decimal", "1f", dec, word, 0, "--ram: not a decimal or 0x hex number: 1f"},
    {"octal_prefix", "0o10", dec, word, 0, "--ram: not a decimal or 0x hex number: 0o10"},
    {"not_hex", "0x1g", dec, word, 0, "--ram: not a decimal or 0x hex number: 0x1g"},
    {"plain_hex_not_hex", "12z", hex, word, 0, "--ram: not a hex number: 12z"},
    {"plain_hex_sign", "-1", hex, word, 0, "--ram: not a hex number: -1"},
    {"above_a_small_limit", "449", dec, 448, 0, "--ram: more than 448: 449"},
    {"above_the_word", "0x100000000", dec, word, 0, "--ram: more than 0xFFFFFFFF: 0x100000000"},
    {"beyond_64_bits", "18446744073709551616", dec, all, 0,
     "--ram: more than 0xFFFFFFFFFFFFFFFF: 18446744073709551616"},
    {"plain_hex_above_the_word", "100000000", hex, word, 0,
     "--ram: more than 0xFFFFFFFF: 100000000"},
};

class Number : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Number, ReadsOrRefusesAsAUsageError)
{
    const NumberCase& c = GetParam();
    try {
        const uint64_t v = host::parse_number("--ram", c.text, c.limit, c.form);
        EXPECT_EQ(c.refusal, nullptr) << "read as " << v;
        EXPECT_EQ(v, c.value);
    } catch (const host::UsageError& e) {
        ASSERT_NE(c.refusal, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.refusal);
        EXPECT_EQ(e.status(), host::exit_usage);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, Number, ::testing::ValuesIn(number_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::test

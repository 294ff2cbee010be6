// Tables of console cases shared by the host tests (console_host on a fake
// port) and the board tests (the cross-compiled routines in a loaded image).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace corvane::test {

// ---- number_to_text ------------------------------------------------------
struct NumberCase {
    // The sign follows the flag, not the value: value is the unsigned magnitude, so 0 with
    // negative set gives "-0", and 0x80000000 gives "-2147483648".
    uint32_t value, base, negative;
    // A minimum that counts the sign and never cuts: 123 with a sign at width 4 stays "-123", and
    // a width of -3 acts like none.
    int32_t width;
    // A '0' pad goes between sign and digits ("-005"), another pad before the sign ("**-5"). With
    // left_adjust the fill is spaces on the right, whatever pad says.
    uint32_t left_adjust, pad, upper_case;
    // No terminating NUL belongs in it: the board test expects the bytes behind the field to keep
    // their prefill. That buffer is 320 bytes, so a longer field would not fit the check.
    std::string field;  // exactly the bytes written; its size is L
};

inline std::vector<NumberCase> number_cases()
{
    const std::string ones(32, '1');
    return {
        {5, 10, 1, 4, 0, '0', 0, "-005"},
        {5, 10, 1, 4, 0, ' ', 0, "  -5"},
        {5, 10, 1, 4, 1, '0', 0, "-5  "},
        {5, 10, 0, 4, 0, '0', 0, "0005"},
        {5, 10, 0, 4, 0, ' ', 0, "   5"},
        {5, 10, 0, 4, 1, '*', 0, "5   "},
        {5, 10, 1, 4, 0, '*', 0, "**-5"},
        {5, 10, 1, 1, 0, '0', 0, "-5"},
        {5, 10, 1, -3, 0, '0', 0, "-5"},
        {123, 10, 1, 4, 0, '0', 0, "-123"},
        {42, 10, 1, 5, 0, '0', 0, "-0042"},
        {42, 10, 1, 5, 1, '0', 0, "-42  "},
        {0, 2, 0, 0, 0, ' ', 0, "0"},
        {0, 8, 0, 0, 0, ' ', 0, "0"},
        {0, 10, 0, 0, 0, ' ', 0, "0"},
        {0, 16, 0, 0, 0, ' ', 0, "0"},
        {0, 16, 0, 8, 0, '0', 0, "00000000"},
        {0, 10, 0, 4, 1, ' ', 0, "0   "},
        {0, 10, 1, 0, 0, ' ', 0, "-0"},
        {0, 10, 1, 3, 0, '0', 0, "-00"},
        {0xFFFFFFFF, 2, 0, 0, 0, ' ', 0, ones},
        {0xFFFFFFFF, 8, 0, 0, 0, ' ', 0, "37777777777"},
        {0xFFFFFFFF, 10, 0, 0, 0, ' ', 0, "4294967295"},
        {0xFFFFFFFF, 16, 0, 0, 0, ' ', 0, "ffffffff"},
        {0xFFFFFFFF, 16, 0, 0, 0, ' ', 1, "FFFFFFFF"},
        {0xFFFFFFFB, 10, 0, 0, 0, ' ', 0, "4294967291"},
        {0x80000000, 10, 1, 0, 0, ' ', 0, "-2147483648"},
        {0x80001000, 16, 0, 8, 0, '0', 0, "80001000"},
        {0x1A2B, 16, 0, 8, 1, '0', 0, "1a2b    "},
        {0x1A2B, 16, 0, 8, 0, '0', 1, "00001A2B"},
        {0xFF, 16, 1, 4, 0, '0', 1, "-0FF"},
        {35, 36, 0, 0, 0, ' ', 0, "z"},
        {300, 10, 0, 256, 0, ' ', 0, std::string(253, ' ') + "300"},
        // Only the low 8 bits of the pad count: 0x130 is the digit zero.
        {5, 10, 1, 4, 0, 0x130, 0, "-005"},
        // Flags count when non-zero, not only when 1.
        {0xAB, 16, 2, 5, 0, ' ', 0x80, "  -AB"},
        // Outside 2..36: refused, nothing written.
        {7, 1, 0, 4, 0, ' ', 0, ""},
        {7, 0, 0, 4, 0, ' ', 0, ""},
    };
}

// ---- console_write / uart_put_char ---------------------------------------
struct WriteCase {
    std::string name;
    std::string text;  // the bytes at the text address (may hold NUL)
    int32_t length;    // as passed; the text is not readable when length <= 0
    uint32_t context;
    std::vector<uint32_t> words;  // stored in the transmit holding register, in order
};

inline std::vector<WriteCase> write_cases()
{
    return {
        {"length_0", "abc", 0, 0, {}},
        {"length_minus_1", "abc", -1, 0, {}},
        {"length_min", "abc", INT32_MIN, 0, {}},
        {"one_nul", std::string(1, '\0'), 1, 0, {}},
        {"one_letter", "A", 1, 0, {0x41}},
        {"one_letter_other_context", "A", 1, 0xDEADBEEF, {0x41}},
        {"two_nuls", std::string(2, '\0'), 2, 0, {0x00, 0x00}},
        {"nul_inside", std::string("a\0b", 3), 3, 1, {0x61, 0x00, 0x62}},
        {"line_feed", "\n", 1, 0, {0x0A, 0x0D}},
        {"cr_lf", "\r\n", 2, 0, {0x0D, 0x0A, 0x0D}},
        {"two_line_feeds", "x\n\n", 3, 0, {0x78, 0x0A, 0x0D, 0x0A, 0x0D}},
        {"high_bytes", "\x7f\x80\xff", 3, 0, {0x7F, 0xFFFFFF80, 0xFFFFFFFF}},
        {"length_shorter_than_text", "abcd", 2, 0, {0x61, 0x62}},
    };
}

// ---- lp_Print / console_print --------------------------------------------
// An argument word, or a text whose address becomes the word.
struct Arg {
    uint32_t word = 0;
    // Keeps an empty text apart from a null pointer: T("") passes the address of a lone NUL, W(0)
    // passes address 0.
    bool is_text = false;
    std::string text;
};
// Negative arguments are written as wrapped unsigned words: W(-5u) is 0xFFFFFFFB, which %d shows
// as -5 and %u as 4294967291.
inline Arg W(uint32_t word) { return {word, false, {}}; }
inline Arg T(std::string text) { return {0, true, std::move(text)}; }

inline const std::string fatal_message = "fatal error in lp_Print!";

struct PrintCase {
    std::string name;
    std::string format;
    std::vector<Arg> args;
    std::string port;    // every byte on the line, in order
    bool halts = false;  // ends in loader_halt after the fatal message
};

inline std::vector<PrintCase> print_cases()
{
    const std::string ones(32, '1');
    const std::string lit256(256, '='), lit257(257, '=');
    const std::string text256(256, 't'), text257(257, 't');
    const std::string fatal = fatal_message;
    return {
        {"width_flags",
         "[%5d][%-5d][%05d][%-05d]",
         {W(-42u), W(-42u), W(-42u), W(-42u)},
         "[  -42][-42  ][-0042][-42  ]"},
        {"all_bases",
         "%x %X %o %b %u",
         {W(0xFFFFFFFF), W(0xFFFFFFFF), W(0xFFFFFFFF), W(0xFFFFFFFF), W(0xFFFFFFFF)},
         "ffffffff FFFFFFFF 37777777777 " + ones + " 4294967295"},
        {"hex_pad", "[%-08x][%08X]", {W(0x1A2B), W(0x1A2B)}, "[1a2b    ][00001A2B]"},
        {"hex_zero_and_small",
         "[%x][%05x][%-5X][%5o]",
         {W(0), W(0xFF), W(0xFF), W(8)},
         "[0][000ff][FF   ][   10]"},
        {"signed_unsigned",
         "%d %D %u %U",
         {W(-5u), W(-5u), W(-5u), W(-5u)},
         "-5 -5 4294967291 4294967291"},
        {"most_negative", "%d|%010d", {W(0x80000000), W(0x80000000)}, "-2147483648|-2147483648"},
        {"characters",
         "[%c][%3c][%-3c][%03c][%0c]",
         {W(0x41), W(0x42), W(0x43), W(0x44), W(0x45)},
         "[A][  B][C  ][  D][E]"},
        {"character_low_byte", "%c", {W(0xFFFFFF21)}, "!"},
        {"texts",
         "[%s][%6s][%-6s][%06s][%2s][%.1s]",
         {T("hey"), T("hey"), T("hey"), T("hey"), T("hey"), T("hey")},
         "[hey][   hey][hey   ][   hey][hey][hey]"},
        {"empty_texts", "[%s][%-3s][%3s]", {T(""), T(""), T("")}, "[][   ][   ]"},
        {"null_text", "[%s][%3s]", {W(0), W(0)}, "[][   ]"},
        {"self_printing", "[%%][%k][%5k][%-", {}, "[%][k][k]["},
        {"self_printing_wide", "%300k%B%-0.7Z", {}, "kBZ"},
        {"l_only_first", "%5ld/%lld/%ld/%lx", {W(7), W(8)}, "ld/ld/7/8"},
        {"l_before_letters", "%ls|%lc|%lu", {T("hi"), W(0x21), W(9)}, "hi|!|9"},
        {"flag_order", "%0-5d/%--5d/%00005d", {W(3)}, "-5d/-5d/00003"},
        {"dot_digits", "[%.5d][%5.2d][%.x]%.", {W(42), W(42), W(255)}, "[42][   42][ff]"},
        {"percent_at_end", "100%", {}, "100"},
        {"percent_percent", "100%%", {}, "100%"},
        {"l_at_end", "%l", {}, ""},
        {"high_bytes_literal", "\xe9%\xff\x80", {}, "\xe9\xff\x80"},
        {"char_nul", "%c", {W(0)}, ""},
        {"char_nul_right", "%2c", {W(0)}, std::string(" \0", 2)},
        {"char_nul_left", "%-2c", {W(0)}, std::string("\0 ", 2)},
        {"line_ends", "a\nb%s", {T("x\ny")}, "a\n\rbx\n\ry"},
        {"numeric_256", "%256d", {W(1)}, std::string(255, ' ') + "1"},
        {"numeric_257", "%257d", {W(1)}, fatal, true},
        {"numeric_left_257", "ab%-257x", {W(1)}, "ab" + fatal, true},
        {"char_256", "%256c", {W('A')}, std::string(255, ' ') + "A"},
        {"char_257", "%257c", {W('A')}, fatal, true},
        {"text_width_256", "%256s", {T("hey")}, std::string(253, ' ') + "hey"},
        {"text_width_257", "%257s", {T("hey")}, fatal, true},
        {"text_256", "%s", {T(text256)}, text256},
        {"text_257", "%5s", {T(text257)}, fatal, true},
        {"text_left_257", "%-257s", {T("x")}, fatal, true},
        {"literal_256", lit256, {}, lit256},
        {"literal_257", lit257, {}, fatal, true},
        {"run_256_after_field", "ok %s" + lit256, {T("x")}, "ok x" + lit256},
        {"run_257_after_field", "ok %s" + lit257, {T("x")}, "ok x" + fatal, true},
        {"width_wraps_to_1", "[%4294967297d]", {W(12)}, "[12]"},
        {"width_wraps_negative", "[%3000000000d]", {W(12)}, "[12]"},
        {"text_width_negative", "[%3000000000s]", {T("hey")}, "[hey]"},
        {"char_width_negative", "[%3000000000c][%c]", {W(0x41), W(0x42)}, "[][B]"},
        {"char_left_width_negative", "[%-3000000000c][%c]", {W(0x41), W(0x42)}, "[][B]"},
        {"kernel_entry_message",
         "Starting kernel at %08x...\n\n",
         {W(0x80001000)},
         "Starting kernel at 80001000...\n\r\n\r"},
    };
}

// Readable test names and failure messages.
inline void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << "value " << c.value << " base " << c.base << " negative " << c.negative << " width "
        << c.width << " left " << c.left_adjust << " pad " << c.pad << " upper " << c.upper_case;
}
// A name from the arguments, as the table has none: value, base, and the
// flags that are set.
inline std::string number_case_name(const NumberCase& c)
{
    std::string name = std::to_string(c.value) + "_base" + std::to_string(c.base);
    if (c.negative)
        name += "_negative";
    name += "_width" + (c.width < 0 ? "minus" + std::to_string(-c.width) : std::to_string(c.width));
    if (c.left_adjust)
        name += "_left";
    name += "_pad" + std::to_string(c.pad);
    if (c.upper_case)
        name += "_upper";
    return name;
}
inline void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

// "%d%d" with 1 and 2: every console_write call lp_Print makes, in order.
struct WriteCall {
    std::string text;  // the bytes at the text address, length of them
    int32_t length;
    // Lets whole vectors of calls be compared with ==.
    bool operator==(const WriteCall&) const = default;
};
// Empty runs before, between and after the fields still make a call of length 0, and a one-byte
// NUL write closes the output. The board test picks calls by index (0, 2 and 4 point into the
// format, 1 and 3 at the field buffer), so a change of order here must be matched there.
inline const std::vector<WriteCall> two_numbers_calls = {
    {"", 0}, {"1", 1}, {"", 0}, {"2", 1}, {"", 0}, {std::string(1, '\0'), 1},
};

}  // namespace corvane::test

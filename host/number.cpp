#include "host/number.h"

#include <cinttypes>
#include <cstdio>

#include "host/tool_error.h"

namespace corvane::host {

namespace {

int digit_value(char c, unsigned base)
{
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    return v >= 0 && unsigned(v) < base ? v : -1;
}

// Small limits read best in decimal, word-sized ones in hex.
std::string limit_text(uint64_t limit)
{
    if (limit <= 0xFFFF)
        return std::to_string(limit);
    char b[24];
    std::snprintf(b, sizeof b, "0x%" PRIX64, limit);
    return b;
}

}  // namespace

uint64_t parse_number(const std::string& opt, const std::string& text, uint64_t limit,
                      NumberForm form)
{
    const bool prefixed = text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool hex = prefixed || form == NumberForm::hex;
    const std::string digits = prefixed ? text.substr(2) : text;
    const unsigned base = hex ? 16 : 10;
    bool valid = !digits.empty() && (hex || digits.size() == 1 || digits[0] != '0');
    for (char c : digits)
        valid = valid && digit_value(c, base) >= 0;
    if (!valid)
        throw UsageError(
            opt + ": " +
            (form == NumberForm::hex ? "not a hex number" : "not a decimal or 0x hex number") +
            ": " + text);
    uint64_t v = 0;
    bool over = false;
    for (char c : digits) {
        const unsigned d = unsigned(digit_value(c, base));
        over = over || v > (UINT64_MAX - d) / base;
        v = v * base + d;
    }
    if (over || v > limit)
        throw UsageError(opt + ": more than " + limit_text(limit) + ": " + text);
    return v;
}

}  // namespace corvane::host

// Numbers on the command lines of both host tools, read one way: decimal
// without a leading zero (which other tools read as octal), or hex after
// 0x; no sign, no spaces, nothing above the option's limit. Options that
// take a bit pattern (corvane-board's --status, --pattern) read plain hex,
// leading zeros allowed, as in 00400004.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::host {

enum class NumberForm {
    decimal_or_hex,  // 10, 0x0a
    hex,             // 0a, 000a, 0x0a
};

// The value of text, given for option opt. Throws UsageError
// "OPT: not a decimal or 0x hex number: TEXT" (or "not a hex number"), or
// "OPT: more than LIMIT: TEXT".
uint64_t parse_number(const std::string& opt, const std::string& text, uint64_t limit,
                      NumberForm form = NumberForm::decimal_or_hex);

}  // namespace corvane::host

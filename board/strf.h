// printf-style formatting into a std::string, for the board's fault, flag
// and report texts.
#pragma once

#include <string>

namespace corvane::board {

std::string strf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace corvane::board

#include "board/strf.h"

#include <cstdarg>
#include <cstdio>

namespace corvane::board {

std::string strf(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int len = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (len < 0)
        return {};
    if (static_cast<size_t>(len) < sizeof buf)
        return std::string(buf, len);
    std::string out(len, '\0');
    va_start(ap, fmt);
    std::vsnprintf(out.data(), len + 1, fmt, ap);
    va_end(ap);
    return out;
}

}  // namespace corvane::board

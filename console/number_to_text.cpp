// number_to_text: one 32-bit value as the text of a numeric field. Digits
// come out least significant first, one unsigned division each, and one
// reversal in place puts the field in reading order.
#include "console.h"

static void reverse_in_place(char* first, int32_t count)
{
    for (char* last = first + count - 1; first < last; ++first, --last) {
        const char byte = *first;
        *first = *last;
        *last = byte;
    }
}

extern "C" int32_t number_to_text(char* buffer, uint32_t value, uint32_t base, uint32_t negative,
                                  int32_t width, uint32_t left_adjust, uint32_t pad,
                                  uint32_t upper_case)
{
    // Base 0 has no quotient and base 1 never reduces a value.
    if (base < 2) {
        return 0;
    }
    const uint32_t letter_zero = (upper_case ? 'A' : 'a') - 10;
    char* end = buffer;
    do {
        const uint32_t digit = value % base;
        value /= base;
        *end++ = static_cast<char>(digit < 10 ? '0' + digit : letter_zero + digit);
    } while (value != 0);
    if (negative) {
        *end++ = '-';
    }
    // The number, reversed, holds n bytes; the field is at least that long.
    const int32_t n = static_cast<int32_t>(end - buffer);
    const int32_t length = width > n ? width : n;
    char* const field_end = buffer + length;

    char fill = static_cast<char>(pad);
    char* sign = nullptr;
    if (left_adjust) {
        // Spaces behind the number, whatever the pad.
        fill = ' ';
    } else if (negative && fill == '0') {
        // Zeros between sign and digits: the first zero takes the sign's
        // place and the sign moves to the far end before the reversal.
        --end;
        sign = field_end - 1;
    }
    while (end < field_end) {
        *end++ = fill;
    }
    if (sign != nullptr) {
        *sign = '-';
    }
    reverse_in_place(buffer, left_adjust ? n : length);
    return length;
}

// The formatter lp_Print and the print entry console_print.
//
// Grammar behind every '%', each part tested once and in this order:
// an 'l' directly after the '%' (skipped), '-' (left adjust), '0' (zero
// pad), decimal width digits (modulo 2^32, read as signed), '.' and the
// digits after it (skipped), then the conversion letter. Every literal run
// and every field is measured against print_field_limit before any byte of
// it is written or built; literal runs go out straight from the format.
#include <stdarg.h>

#include "console.h"
#include "corvane/loader_halt.h"
#include "corvane/text.h"

// Written at the end of every format; console_write sends nothing for it.
LOADER_TEXT(00) extern const char empty_text[] = "";
LOADER_TEXT(01) extern const char print_fatal_message[] = "fatal error in lp_Print!";

[[noreturn]] static void print_fatal()
{
    console_write(0, print_fatal_message, sizeof(print_fatal_message) - 1);
    loader_halt();
}

static bool is_digit(char c) { return static_cast<uint32_t>(c - '0') < 10; }

static const char* text_at(uint32_t word)
{
    // A null text prints as the empty text; nothing is read at address 0.
    return word != 0 ? reinterpret_cast<const char*>(static_cast<uintptr_t>(word)) : empty_text;
}

extern "C" void lp_Print(const char* format, const uint32_t* args)
{
    char field[print_field_limit];
    const char* run = format;
    for (;;) {
        const char* p = run;
        while (*p != '\0' && *p != '%') {
            ++p;
        }
        const int32_t run_length = static_cast<int32_t>(p - run);
        if (run_length > print_field_limit) {
            print_fatal();
        }
        console_write(0, run, run_length);
        if (*p == '\0') {
            break;
        }

        ++p;
        if (*p == 'l') {
            ++p;
        }
        uint32_t left_adjust = 0;
        if (*p == '-') {
            left_adjust = 1;
            ++p;
        }
        uint32_t pad = ' ';
        if (*p == '0') {
            pad = '0';
            ++p;
        }
        uint32_t digits = 0;
        while (is_digit(*p)) {
            digits = digits * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
        }
        const int32_t width = static_cast<int32_t>(digits);
        if (*p == '.') {
            do {
                ++p;
            } while (is_digit(*p));
        }
        const char letter = *p;
        // The format ends inside a % directive: its NUL ends the format.
        run = letter != '\0' ? p + 1 : p;

        // Letters in either case, b in small letters only.
        const char small = static_cast<char>(letter | 0x20);
        uint32_t base = 16;
        if (letter == 'b') {
            base = 2;
        } else if (small == 'o') {
            base = 8;
        } else if (small == 'd' || small == 'u') {
            base = 10;
        } else if (small != 'x') {
            base = 0;
        }

        const char* text;
        char character;
        int32_t text_length = 0;
        if (base != 0) {
            text = nullptr;
        } else if (letter == 'c') {
            character = static_cast<char>(*args++);
            // A width that wrapped below zero writes nothing for the field.
            if (width < 0) {
                continue;
            }
            text = &character;
            text_length = 1;
        } else if (letter == 's') {
            text = text_at(*args++);
            while (text[text_length] != '\0') {
                ++text_length;
            }
        } else {
            // Any other letter prints itself; flags and width are dropped.
            if (letter != '\0') {
                console_write(0, p, 1);
            }
            continue;
        }

        // A number renders to at most 33 bytes, so only its width can pass
        // the limit; a character or text field is the larger of the two.
        int32_t length = width > text_length ? width : text_length;
        if (length > print_field_limit) {
            print_fatal();
        }
        if (base != 0) {
            uint32_t value = *args++;
            uint32_t negative = 0;
            if (small == 'd' && static_cast<int32_t>(value) < 0) {
                value = 0u - value;
                negative = 1;
            }
            length = number_to_text(field, value, base, negative, width, left_adjust, pad,
                                    letter == 'X');
        } else {
            // The text at the left with spaces behind, or spaces in front.
            const int32_t from = left_adjust ? 0 : length - text_length;
            for (int32_t i = 0; i < length; ++i) {
                const int32_t k = i - from;
                field[i] =
                    static_cast<uint32_t>(k) < static_cast<uint32_t>(text_length) ? text[k] : ' ';
            }
        }
        console_write(0, field, length);
    }
    console_write(0, empty_text, 1);
}

#if defined(CORVANE_CONSOLE_HOST)
extern "C" void console_print(const char* format, ...)
{
    // Host pointers are wider than a word: copy the words into one array so
    // that lp_Print sees them laid out as on the target.
    uint32_t words[console_print_host_words];
    va_list ap;
    va_start(ap, format);
    for (uint32_t& word : words) {
        word = va_arg(ap, uint32_t);
    }
    va_end(ap);
    lp_Print(format, words);
}
#else
static_assert(sizeof(va_list) == sizeof(uint32_t*), "an o32 va_list is a plain pointer");
extern "C" void console_print(const char* format, ...)
{
    // On o32 the callee spills a1..a3 into the save area its caller left
    // just above the stack arguments, so va_start yields the address of the
    // first variadic word, followed by all the others, word by word.
    va_list ap;
    va_start(ap, format);
    lp_Print(format, reinterpret_cast<const uint32_t*>(ap));
    va_end(ap);
    // Not a tail call: lp_Print may use its own argument save area, which
    // would then be the one holding the spilled words.
    asm volatile("" ::: "memory");
}
#endif

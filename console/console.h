// The loader's console: the serial transmitter, counted text output, the
// formatter and number rendering. Every routine keeps no state and may be
// called at any point of the boot sequence.
#pragma once
#include <stdint.h>

// The longest literal run or field one format may hold; one byte more is fatal.
inline constexpr int32_t print_field_limit = 256;

extern "C" {

// The shape through which the formatter writes: context word (never read),
// text address, signed byte count.
using output_fn = void (*)(uint32_t context, const char* text, int32_t length);

// Waits until the transmitter is empty, stores the word in the transmit
// holding register, and waits until the transmitter is empty again.
void uart_put_char(uint32_t word);

// Sends length bytes of text, each widened as a signed byte, with a carriage
// return after every line feed. A length of 0 or less sends nothing, and so
// does a one-byte text holding NUL.
void console_write(uint32_t context, const char* text, int32_t length);

// Renders value in base (2..36) into buffer and returns the field length:
// the larger of width and digits plus sign. Writes exactly that many bytes
// and no terminator. A base below 2 writes nothing and returns 0.
int32_t number_to_text(char* buffer, uint32_t value, uint32_t base, uint32_t negative,
                       int32_t width, uint32_t left_adjust, uint32_t pad, uint32_t upper_case);

// Writes format through console_write, taking one 32-bit word from args for
// every conversion that needs one. A literal run or field longer than
// print_field_limit prints the fatal message and halts.
void lp_Print(const char* format, const uint32_t* args);

// Lays its variable arguments out as consecutive 32-bit words and hands
// them to lp_Print. Every argument is one 32-bit word; a text address too.
void console_print(const char* format, ...);

}  // extern "C"

#if defined(CORVANE_CONSOLE_HOST)
// The host build reads exactly this many argument words in console_print,
// so host callers pass at least this many; a text argument is an address
// below 4 GiB, since it travels as one 32-bit word.
inline constexpr int console_print_host_words = 7;
#endif

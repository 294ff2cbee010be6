// console_write: a counted text to the serial port, a carriage return after
// every line feed. The context word exists only for the output_fn shape.
#include "console.h"

// The formatter writes through this shape and nothing else.
[[maybe_unused]] static constexpr output_fn console_output = console_write;

extern "C" void console_write(uint32_t, const char* text, int32_t length)
{
    // The formatter closes every format with a one-byte NUL text.
    if (length == 1 && text[0] == '\0') {
        return;
    }
    for (; length > 0; --length) {
        // Widened as a signed byte: the port takes the low 8 bits only.
        const uint32_t word =
            static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*text++)));
        uart_put_char(word);
        if (word == '\n') {
            uart_put_char('\r');
        }
    }
}

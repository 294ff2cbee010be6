// Routines for calls from the host: eight o32 arguments (four on the
// stack), a 64-bit result in v0/v1, the stack pointer as the callee sees it.
#include <stdint.h>

extern "C" {

[[noreturn]] __attribute__((section(".text.entry"))) void _start(void)
{
    for (;;) {
    }
}

// Each argument weighted by its position: a swapped or shifted argument
// changes the sum.
uint32_t weighted_sum8(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                       uint32_t g, uint32_t h)
{
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f + 7 * g + 8 * h;
}

uint64_t product64(uint32_t a, uint32_t b) { return (uint64_t)a * b; }

uint32_t stack_pointer(void)
{
    uint32_t sp;
    __asm__ volatile("move %0, $sp" : "=r"(sp));
    return sp;
}

}  // extern "C"

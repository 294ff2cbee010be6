// uart_put_char: one character to the first serial port. Waits on bit 6 of
// the line status register (holding and shift register both empty), not
// bit 5, so that at most one character is ever inside the port and the last
// one has left it when the caller goes on. Neither wait has a time limit.
#include "console.h"
#include "uart_port.h"

static void uart_wait_transmitter_empty()
{
    while ((uart_port_load(UART_LSR) & UART_LSR_TEMT) == 0) {
    }
}

extern "C" void uart_put_char(uint32_t word)
{
    uart_wait_transmitter_empty();
    uart_port_store(UART_THR, word);
    uart_wait_transmitter_empty();
}

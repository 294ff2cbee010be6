// Access to the first serial port's registers: whole 32-bit loads and
// stores through the uncached window, never a byte or halfword access.
// The host build of the console routes both accessors to a port that the
// program it is linked into provides; nothing else differs between builds.
#pragma once
#include <stdint.h>

#include "corvane/hw/mt7621.h"

// console_uart: the register set of the MT7621's first serial port, as the
// loader reaches it (uncached, kseg1).
inline constexpr uint32_t console_uart = MT7621_UART1_KSEG1;

#if defined(CORVANE_CONSOLE_HOST)
extern "C" uint32_t uart_port_load(uint32_t reg);
extern "C" void uart_port_store(uint32_t reg, uint32_t word);
#else
inline uint32_t uart_port_load(uint32_t reg)
{
    return *reinterpret_cast<volatile uint32_t*>(console_uart + reg);
}
inline void uart_port_store(uint32_t reg, uint32_t word)
{
    *reinterpret_cast<volatile uint32_t*>(console_uart + reg) = word;
}
#endif

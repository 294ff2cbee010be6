// 16550 register set as the MT7621 wires it: registers 4 bytes apart,
// accessed as whole 32-bit words.
#pragma once
#include "corvane/hw/hw_const.h"

HW_CONST(UART_REG_SHIFT, 2)
HW_CONST(UART_RBR, (0 << UART_REG_SHIFT))  // receive buffer (read)
HW_CONST(UART_THR, (0 << UART_REG_SHIFT))  // transmit holding register (write)
HW_CONST(UART_IER, (1 << UART_REG_SHIFT))
HW_CONST(UART_IIR, (2 << UART_REG_SHIFT))  // read; FCR on write
HW_CONST(UART_FCR, (2 << UART_REG_SHIFT))
HW_CONST(UART_LCR, (3 << UART_REG_SHIFT))
HW_CONST(UART_MCR, (4 << UART_REG_SHIFT))
HW_CONST(UART_LSR, (5 << UART_REG_SHIFT))
HW_CONST(UART_MSR, (6 << UART_REG_SHIFT))
HW_CONST(UART_SCR, (7 << UART_REG_SHIFT))
HW_CONST(UART_REG_COUNT, 8)
HW_CONST(UART_WINDOW_SIZE, (UART_REG_COUNT << UART_REG_SHIFT))

// Line status register bits.
HW_CONST(UART_LSR_DR, (1 << 0))    // data ready
HW_CONST(UART_LSR_THRE, (1 << 5))  // transmit holding register empty
HW_CONST(UART_LSR_TEMT, (1 << 6))  // transmitter empty: holding and shift register

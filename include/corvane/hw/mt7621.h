// MT7621 system-on-chip: where its first serial port sits and where RAM
// begins, as the loader and the board model both see them.
#pragma once
#include "corvane/hw/hw_const.h"
#include "corvane/hw/mips32.h"
#include "corvane/hw/uart16550.h"

HW_CONST(MT7621_RAM_PHYS, 0x00000000)
HW_CONST(MT7621_UART1_PHYS, 0x1E000C00)
// The loader reaches the port only through the uncached window.
HW_CONST(MT7621_UART1_KSEG1, (KSEG1_BASE + MT7621_UART1_PHYS))

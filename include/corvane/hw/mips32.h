// MIPS32 release 2 architecture constants used by the loader and modelled
// by the board: address segments, coprocessor-0 registers and the cache
// operations on the primary caches.
#pragma once
#include "corvane/hw/hw_const.h"

// Unmapped kernel segments: kseg0 (cached) and kseg1 (uncached) both map
// the first 512 MiB of physical memory.
HW_MAP_CONST(KSEG0_BASE, 0x80000000)
HW_CONST(KSEG1_BASE, 0xA0000000)
HW_CONST(KSEG2_BASE, 0xC0000000)
HW_CONST(KSEG_SIZE, 0x20000000)

// Coprocessor-0 register numbers (select 0 unless noted).
HW_CONST(CP0_COUNT, 9)
HW_CONST(CP0_COMPARE, 11)
HW_CONST(CP0_STATUS, 12)
HW_CONST(CP0_CAUSE, 13)
HW_CONST(CP0_WATCHLO, 18)
HW_CONST(CP0_WATCHHI, 19)

// Status register fields.
HW_CONST(ST0_IE, (1 << 0))
HW_CONST(ST0_EXL, (1 << 1))
HW_CONST(ST0_ERL, (1 << 2))
HW_CONST(ST0_KSU, (3 << 3))
HW_CONST(ST0_IM, (0xff << 8))
HW_CONST(ST0_BEV, (1 << 22))
HW_CONST(ST0_CU0, (1 << 28))
// Bits the loader clears on entry: KSU, ERL, EXL and IE.
HW_CONST(ST0_MODE_BITS, (ST0_KSU | ST0_ERL | ST0_EXL | ST0_IE))

// Cache operation codes: bits 1..0 select the cache, bits 4..2 the operation.
HW_CONST(CACHE_PRIMARY_I, 0)
HW_CONST(CACHE_PRIMARY_D, 1)
HW_CONST(CACHE_OP_HIT_INVALIDATE, (4 << 2))
HW_CONST(CACHE_OP_HIT_WRITEBACK_INV, (5 << 2))
HW_CONST(Hit_Invalidate_I, (CACHE_OP_HIT_INVALIDATE | CACHE_PRIMARY_I))
HW_CONST(Hit_Writeback_Inv_D, (CACHE_OP_HIT_WRITEBACK_INV | CACHE_PRIMARY_D))

// Primary cache line of the MT7621's cores, used as a constant.
HW_MAP_CONST(CACHE_LINE_SIZE, 32)
HW_CONST(CACHE_LINE_MASK, (CACHE_LINE_SIZE - 1))

// Loads and stores of every width, sign and zero extension, and the
// unaligned-word instructions at all four byte offsets.
#include "program.h"

	// Fill n words at SCRATCH + off with a value.
	.macro	fill off, n, value
	li	$t9, \value
	.set	__i, 0
	.rept	\n
	sw	$t9, (\off + __i * 4)($s6)
	.set	__i, __i + 1
	.endr
	.endm

	program_start
	li	$s6, SCRATCH
	// Bytes 81 72 63 f4 05 96 a7 38 at SCRATCH.
	li	$t0, 0xf4637281
	sw	$t0, 0($s6)
	li	$t0, 0x38a79605
	sw	$t0, 4($s6)

	lb	$t5, 0($s6)
	result	$t5
	lbu	$t5, 0($s6)
	result	$t5
	lb	$t5, 1($s6)
	result	$t5
	lb	$t5, 3($s6)
	result	$t5
	lbu	$t5, 3($s6)
	result	$t5
	lh	$t5, 0($s6)
	result	$t5
	lh	$t5, 2($s6)
	result	$t5
	lhu	$t5, 2($s6)
	result	$t5
	lh	$t5, 4($s6)
	result	$t5
	lhu	$t5, 6($s6)
	result	$t5
	lw	$t5, 0($s6)
	result	$t5
	lw	$t5, 4($s6)
	result	$t5
	// Negative offsets.
	addiu	$t6, $s6, 8
	lw	$t5, -4($t6)
	result	$t5
	lb	$t5, -1($t6)
	result	$t5

	// lwl and lwr alone, into a register holding dd cc bb aa.
	.irp	op, lwl, lwr
	.irp	off, 0, 1, 2, 3
	li	$t5, 0xddccbbaa
	\op	$t5, \off($s6)
	result	$t5
	.endr
	.endr
	// The unaligned-word idiom: lwr at the address, lwl three bytes on.
	.irp	off, 1, 2, 3
	li	$t5, 0xddccbbaa
	lwr	$t5, \off($s6)
	lwl	$t5, (\off + 3)($s6)
	result	$t5
	.endr

	// Stores into words holding 11 22 33 44 (0x44332211 read as a word).
	fill	0x40, 16, 0x11223344
	li	$t0, 0xaabbccdd
	li	$t1, 0x12345678
	sb	$t0, 0x40($s6)
	sb	$t1, 0x45($s6)
	sb	$t0, 0x4a($s6)
	sb	$t1, 0x4f($s6)
	sh	$t0, 0x50($s6)
	sh	$t1, 0x56($s6)
	sw	$t1, 0x58($s6)
	.irp	off, 0, 1, 2, 3
	swl	$t0, (0x60 + \off * 4 + \off)($s6)
	.endr
	.irp	off, 0, 1, 2, 3
	swr	$t0, (0x70 + \off * 4 + \off)($s6)
	.endr
	// The unaligned-word store idiom at 0x81: swl three bytes on, swr at it.
	fill	0x80, 2, 0x11223344
	swl	$t0, 0x84($s6)
	swr	$t0, 0x81($s6)
	// Copy the stored words into the result slots.
	.set	__i, 0
	.rept	18
	lw	$t5, (0x40 + __i * 4)($s6)
	result	$t5
	.set	__i, __i + 1
	.endr
	program_halt

// Frame of the board test programs: each one starts at _start, keeps the
// address of its results area in s7, stores one word per case with
// `result`, and ends in a branch to itself at the global label `halt`.
// The host tests compare the results area, slot by slot, with their tables.
#pragma once
#include "corvane/hw/mt7621.h"

// Results area: one word per case, from slot 0 upward. The host tests
// read RESULTS_SIZE bytes from here; scratch data lives in its upper half.
#define RESULTS 0x80100000
#define RESULTS_SIZE 0x1000
#define SCRATCH (RESULTS + 0x800)

.set	noreorder

	.macro	program_start
	.text
	.globl	_start
	.type	_start, @function
_start:
	lui	$s7, %hi(RESULTS)
	.set	__slot, 0
	.endm

	// Store a register in the next result slot.
	.macro	result reg
	sw	\reg, (__slot * 4)($s7)
	.set	__slot, __slot + 1
	.endm

	// Store the difference between a register and a label's address: 0
	// when a link register holds exactly that address.
	.macro	result_minus reg, label
	la	$t8, \label
	subu	$t8, \reg, $t8
	result	$t8
	.endm

	.macro	program_halt
	.globl	halt
halt:	b	halt
	nop
	.endm

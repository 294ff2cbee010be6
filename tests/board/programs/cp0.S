// Coprocessor 0: Status, Cause, Count, Compare and the first watch pair
// with their writable bits; a register the board does not model, a cache
// operation other than the two hit operations, and the barriers.
// Flagged accesses are at the flag_* labels.
#include "program.h"

	.macro	cp0_write_read reg, value
	li	$t0, \value
	mtc0	$t0, \reg
	ehb
	mfc0	$t5, \reg
	result	$t5
	.endm

	program_start
	mfc0	$t5, $12
	result	$t5
	cp0_write_read $12, 0x1040ff07
	cp0_write_read $12, 0x00000000
	cp0_write_read $12, 0x10000000

	// Compare far from Count first, so Cause.TI stays clear.
	cp0_write_read $11, 0xdeadbeef
	cp0_write_read $13, 0x00000000
	cp0_write_read $13, 0xffffffff
	cp0_write_read $13, 0x00000000

	// Enabling the watchpoint (I, R, W) is flagged: the board raises no
	// watch exceptions.
	li	$t0, 0xffffffff
	.globl	flag_watchlo
flag_watchlo:
	mtc0	$t0, $18
	ehb
	mfc0	$t5, $18
	result	$t5
	cp0_write_read $18, 0x00000000
	cp0_write_read $19, 0xffffffff
	cp0_write_read $19, 0x00000000

	// Count runs: read it right after a write and after 100 nops.
	li	$t0, 0x12345678
	mtc0	$t0, $9
	mfc0	$t5, $9
	result	$t5
	mtc0	$zero, $9
	.rept	100
	nop
	.endr
	mfc0	$t5, $9
	result	$t5

	// Not modelled: flagged, the run goes on.
	.globl	flag_config, flag_intctl, flag_cacheop
flag_config:
	mfc0	$t5, $16
flag_intctl:
	mtc0	$zero, $12, 1
	li	$t0, SCRATCH
flag_cacheop:
	cache	0x01, 0($t0)
	// No effect, counted.
	sync
	ssnop
	pref	0, 0($t0)
	ehb
	li	$t5, 0x600d
	result	$t5
	program_halt

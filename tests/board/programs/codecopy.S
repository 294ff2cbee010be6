// Copies a routine to COPY_DEST and calls it there. a0 bits 0 and 1 select
// the cache maintenance over the copied lines: bit 0 Hit_Writeback_Inv_D,
// bit 1 Hit_Invalidate_I, both per line in that order, then sync. Only with
// both is the copy coherent for instruction fetch. With bit 2 the routine
// is first copied and called once with both, so that the instruction
// cache holds its lines when the second copy overwrites them.
#include "program.h"

#define COPY_DEST 0x80200000

	program_start
	andi	$s0, $a0, 4
	beqz	$s0, 1f
	nop
	jal	copy_and_call
	li	$a1, 3
1:	jal	copy_and_call
	andi	$a1, $a0, 3
	result	$v0
	program_halt

// a1: the maintenance bits. Returns what the copied routine returns.
copy_and_call:
	move	$s1, $ra
	la	$t0, routine
	la	$t1, routine_end
	li	$t2, COPY_DEST
1:	lw	$t3, 0($t0)
	sw	$t3, 0($t2)
	addiu	$t0, $t0, 4
	bne	$t0, $t1, 1b
	addiu	$t2, $t2, 4

	andi	$t4, $a1, 1
	andi	$t5, $a1, 2
	li	$t0, COPY_DEST
	addiu	$t2, $t2, -1
	ins	$t2, $zero, 0, 5
2:	beqz	$t4, 3f
	nop
	cache	Hit_Writeback_Inv_D, 0($t0)
3:	beqz	$t5, 4f
	nop
	cache	Hit_Invalidate_I, 0($t0)
4:	bne	$t0, $t2, 2b
	addiu	$t0, $t0, CACHE_LINE_SIZE
	sync

	li	$t9, COPY_DEST
	jalr	$t9
	nop
	jr	$s1
	nop

	// Two cache lines of code: nine nops, then the return.
	.globl	routine
routine:
	.rept	9
	nop
	.endr
	lui	$v0, 0x600d
	jr	$ra
	ori	$v0, $v0, 0xc0de
routine_end:

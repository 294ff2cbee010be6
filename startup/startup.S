/*
 * startup: the image's first instruction, entered by the boot firmware at
 * whatever address it loaded the image (0x80001000), with boot_args in
 * a0-a3 and no stack. In order it
 *   1. clears WatchLo, WatchHi and Cause, sets Status to CU0 with KSU, ERL,
 *      EXL and IE cleared (read-modify-write), ehb, clears Count and
 *      Compare, ehb;
 *   2. finds its run address with a branch-and-link;
 *   3. unless it already runs at link_address:
 *   4.   copies the words from its run address up to the run address of
 *        loader_state to link_address, ascending;
 *   5.   writes back and invalidates the primary caches over the copy, line
 *        by line, then sync;
 *   6. zeroes the eight words of loader_state;
 *   7. sets sp to stack_top - 16 (the callee's argument save area);
 *   8. jumps (jr, not a call) to loader_run at its link address.
 * Up to that jump only PC-relative branches are used, so the routine runs
 * from any address; link addresses appear only as data. It writes t0-t7,
 * ra (through bal) and sp and nothing else: a0-a3, s0-s7, fp, gp, k0 and
 * k1 reach loader_run as the firmware left them.
 */
#include "corvane/layout.h"

	.set	noreorder
	.set	noat

/* mtc0/mfc0 take a literal "$n" coprocessor register; these turn the
   named register constant into that form. */
	.macro	cp0_insn insn, rt, n
	\insn	\rt, $\n
	.endm
	.macro	cp0_write rt, reg
	.altmacro
	cp0_insn mtc0, \rt, %(\reg)
	.noaltmacro
	.endm
	.macro	cp0_read rt, reg
	.altmacro
	cp0_insn mfc0, \rt, %(\reg)
	.noaltmacro
	.endm

	.section .text.entry, "ax", @progbits
	.align	2
	.globl	startup
	.type	startup, @function
	.ent	startup
startup:
	/* 1. Coprocessor 0. */
	cp0_write $zero, CP0_WATCHLO
	cp0_write $zero, CP0_WATCHHI
	cp0_write $zero, CP0_CAUSE
	cp0_read $t0, CP0_STATUS
	li	$t1, ST0_CU0 | ST0_MODE_BITS
	or	$t0, $t0, $t1
	xori	$t0, $t0, ST0_MODE_BITS
	cp0_write $t0, CP0_STATUS
	ehb
	cp0_write $zero, CP0_COUNT
	cp0_write $zero, CP0_COMPARE
	ehb

	/* 2. delta := run address - link address, taken at label 1. */
	la	$t0, 1f
	bal	1f
	 nop
1:	subu	$t1, $ra, $t0

	/* 3. Already at link_address: nothing to move. */
	beq	$t1, $zero, 6f
	 nop

	/* 4. Copy link_address .. loader_state from the run address, test
	   after the move. */
	li	$t2, link_address		/* destination */
	addu	$t3, $t2, $t1			/* source: its run address */
	la	$t4, loader_state		/* end */
2:	lw	$t5, 0($t3)
	sw	$t5, 0($t2)
	addiu	$t3, $t3, 4
	addiu	$t2, $t2, 4
	sltu	$t6, $t2, $t4
	bne	$t6, $zero, 2b
	 nop

	/* 5. Make the copy visible to instruction fetch: each line from
	   link_address up to loader_state (end excluded, low five bits
	   cleared) is written back from the data cache, then dropped from the
	   instruction cache. */
	li	$t2, link_address & ~CACHE_LINE_MASK
	li	$t7, ~CACHE_LINE_MASK
	and	$t4, $t4, $t7
	beq	$t2, $t4, 5f
	 nop
4:	cache	Hit_Writeback_Inv_D, 0($t2)
	cache	Hit_Invalidate_I, 0($t2)
	addiu	$t2, $t2, CACHE_LINE_SIZE
	bne	$t2, $t4, 4b
	 nop
5:	sync

	/* 6. Zero loader_state, end tested before each store. */
6:	la	$t2, loader_state
	addiu	$t4, $t2, loader_state_size
	b	8f
	 nop
7:	sw	$zero, 0($t2)
	addiu	$t2, $t2, 4
8:	bne	$t2, $t4, 7b
	 nop

	/* 7. The stack, with the argument save area above sp. */
	la	$sp, stack_top - stack_arg_area

	/* 8. Into the copy at link_address. */
	la	$t0, loader_run
	jr	$t0
	 nop
	.end	startup
	.size	startup, . - startup

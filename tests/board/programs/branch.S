// Branches and jumps with their delay slots. Each bcase starts t5 at 0,
// adds 1 in the delay slot, 0x10 at the target and 0x100 on the
// fall-through path: taken 0x11, not taken 0x101, a branch-likely not
// taken 0x100 (its delay slot is nullified).
#include "program.h"

	.macro	bcase op, rs, rt
	move	$t5, $zero
	.ifb	\rt
	\op	\rs, 1f
	.else
	\op	\rs, \rt, 1f
	.endif
	addiu	$t5, $t5, 1
	addiu	$t5, $t5, 0x100
	b	2f
	nop
1:	addiu	$t5, $t5, 0x10
2:	result	$t5
	.endm

	.macro	lcase op, rs
	move	$t5, $zero
	\op	\rs, 1f
	addiu	$t5, $t5, 1
3:	addiu	$t5, $t5, 0x100
	b	2f
	nop
1:	addiu	$t5, $t5, 0x10
2:	result	$t5
	result_minus $ra, 3b
	.endm

	program_start
	li	$t0, 5
	li	$t1, 5
	li	$t2, -1
	move	$t3, $zero
	li	$t4, 7

	bcase	beq, $t0, $t1
	bcase	beq, $t0, $t4
	bcase	bne, $t0, $t4
	bcase	bne, $t0, $t1
	bcase	blez, $t3
	bcase	blez, $t2
	bcase	blez, $t0
	bcase	bgtz, $t0
	bcase	bgtz, $t3
	bcase	bgtz, $t2
	bcase	bltz, $t2
	bcase	bltz, $t3
	bcase	bgez, $t3
	bcase	bgez, $t2
	bcase	beql, $t0, $t1
	bcase	beql, $t0, $t4
	bcase	bnel, $t0, $t4
	bcase	bnel, $t0, $t1
	bcase	blezl, $t3
	bcase	blezl, $t0
	bcase	bgtzl, $t0
	bcase	bgtzl, $t2
	bcase	bltzl, $t2
	bcase	bltzl, $t0
	bcase	bgezl, $t0
	bcase	bgezl, $t2

	// Linking branches: the link is the address after the delay slot,
	// written whether or not they branch.
	lcase	bltzal, $t2
	lcase	bltzal, $t3
	lcase	bgezal, $t3
	lcase	bgezal, $t2
	lcase	bgezall, $t3
	lcase	bltzall, $t3

	// Jumps: the delay slot runs, the link is the address after it.
	move	$t5, $zero
	jal	sub_add
	addiu	$t5, $t5, 1
link_jal:
	result	$t5
	result_minus $ra, link_jal

	move	$t5, $zero
	la	$t9, sub_add
	jalr	$t9
	addiu	$t5, $t5, 1
link_jalr:
	result	$t5
	result_minus $ra, link_jalr

	// jalr with another link register leaves ra alone.
	move	$t5, $zero
	la	$t9, sub_s0
	jalr	$s0, $t9
	addiu	$t5, $t5, 1
link_jalr_s0:
	result	$t5
	result_minus $s0, link_jalr_s0
	result_minus $ra, link_jalr

	move	$t5, $zero
	la	$t9, sub_add
	jalr.hb	$t9
	addiu	$t5, $t5, 1
link_jalr_hb:
	result	$t5
	result_minus $ra, link_jalr_hb

	// The delay slot sees the link the jump wrote.
	jal	sub_ret
	move	$t5, $ra
link_seen:
	result_minus $t5, link_seen

	move	$t5, $zero
	j	1f
	addiu	$t5, $t5, 1
	addiu	$t5, $t5, 0x100
1:	addiu	$t5, $t5, 0x10
	result	$t5

	move	$t5, $zero
	la	$t9, 1f
	jr	$t9
	addiu	$t5, $t5, 1
	addiu	$t5, $t5, 0x100
1:	addiu	$t5, $t5, 0x10
	result	$t5

	move	$t5, $zero
	la	$t9, 1f
	jr.hb	$t9
	addiu	$t5, $t5, 1
	addiu	$t5, $t5, 0x100
1:	addiu	$t5, $t5, 0x10
	result	$t5

	// The branch decides on its operands before the delay slot changes them.
	move	$t5, $zero
	move	$t6, $zero
	beq	$t6, $zero, 1f
	li	$t6, 7
	addiu	$t5, $t5, 0x100
1:	addiu	$t5, $t5, 0x10
	result	$t5
	result	$t6

	// jr takes its target before the delay slot overwrites the register.
	move	$t5, $zero
	la	$t9, 1f
	jr	$t9
	move	$t9, $zero
	addiu	$t5, $t5, 0x100
1:	addiu	$t5, $t5, 0x10
	result	$t5

	// Loops: a delay slot runs on every pass, a likely one only when taken.
	move	$t5, $zero
	li	$t6, 5
1:	addiu	$t6, $t6, -1
	bnez	$t6, 1b
	addiu	$t5, $t5, 3
	result	$t5

	move	$t5, $zero
	li	$t6, 5
1:	addiu	$t6, $t6, -1
	bnel	$t6, $zero, 1b
	addiu	$t5, $t5, 3
	result	$t5

	program_halt

sub_add:
	jr	$ra
	addiu	$t5, $t5, 0x10
sub_s0:
	jr	$s0
	addiu	$t5, $t5, 0x10
sub_ret:
	jr	$ra
	nop

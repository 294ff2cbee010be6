// Interpreter benchmark: a0 passes of a loop of arithmetic, shifts, loads,
// stores and branches over a 64-word buffer (about 32 instructions a pass).
#include "program.h"

	program_start
	li	$s0, SCRATCH
	move	$s1, $a0
	li	$t0, 0x12345678
	li	$t1, 0x9e3779b9
	move	$t2, $zero
1:	andi	$t3, $t2, 0xfc
	addu	$t4, $s0, $t3
	lw	$t5, 0($t4)
	addu	$t5, $t5, $t0
	xor	$t0, $t0, $t1
	sll	$t6, $t0, 3
	srl	$t7, $t0, 5
	or	$t6, $t6, $t7
	addu	$t0, $t0, $t6
	sw	$t5, 0($t4)
	slt	$t7, $t5, $t0
	beqz	$t7, 2f
	addiu	$t2, $t2, 4
	subu	$t0, $t0, $t5
2:	lbu	$t6, 1($t4)
	sltu	$t7, $t6, $t1
	movn	$t6, $t1, $t7
	sh	$t6, 2($t4)
	andi	$t7, $t0, 1
	bnez	$t7, 3f
	nop
	addiu	$t0, $t0, 13
3:	rotr	$t1, $t1, 7
	mul	$t6, $t0, $t1
	addu	$t1, $t1, $t6
	lhu	$t7, 2($t4)
	xor	$t0, $t0, $t7
	ext	$t6, $t0, 4, 8
	addu	$t2, $t2, $t6
	addiu	$s1, $s1, -1
	bnez	$s1, 1b
	nop
	result	$t0
	result	$t1
	program_halt

// Ways to stop, chosen by a0: 0 a branch to itself, 1 a jump to itself,
// 2 a jump register to itself, 3 an endless loop that is no branch to
// itself (ends by the instruction limit).
#include "program.h"

	.globl	halt_b, halt_j, halt_jr, loop
	program_start
	beq	$a0, $zero, halt_b
	li	$t0, 2
	beq	$a0, $t0, 1f
	li	$t0, 3
	beq	$a0, $t0, loop
	nop
	b	halt_j
	nop
1:	la	$t9, halt_jr
halt_jr:
	jr	$t9
	nop
halt_j:
	j	halt_j
	nop
loop:	addiu	$t1, $t1, 1
	b	loop
	nop
halt_b:
	program_halt

// Multiply, multiply-accumulate and divide through HI/LO, and mul.
#include "program.h"

	.macro	result_hilo
	mfhi	$t5
	result	$t5
	mflo	$t5
	result	$t5
	.endm

	program_start
	li	$t0, 0x12345678
	li	$t1, 0x9abcdef0
	li	$t2, -1
	li	$t3, 7
	li	$t4, -7
	li	$t6, -100

	mul	$t5, $t0, $t1
	result	$t5
	mul	$t5, $t2, $t4
	result	$t5
	mult	$t0, $t1
	result_hilo
	multu	$t0, $t1
	result_hilo
	mult	$t2, $t2
	result_hilo
	multu	$t2, $t2
	result_hilo
	mult	$t4, $t3
	result_hilo

	mthi	$t3
	mtlo	$t2
	result_hilo
	madd	$t0, $t3
	result_hilo
	maddu	$t1, $t2
	result_hilo
	msub	$t3, $t4
	result_hilo
	msubu	$t0, $t1
	result_hilo
	mthi	$zero
	mtlo	$zero
	madd	$t4, $t3
	result_hilo
	mthi	$zero
	mtlo	$zero
	msubu	$t3, $t3
	result_hilo

	div	$zero, $t0, $t3
	result_hilo
	div	$zero, $t6, $t3
	result_hilo
	div	$zero, $t0, $t4
	result_hilo
	divu	$zero, $t1, $t3
	result_hilo
	divu	$zero, $t2, $t0
	result_hilo
	div	$zero, $t4, $t2
	result_hilo
	program_halt

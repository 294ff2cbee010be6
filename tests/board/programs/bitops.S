// Sign extension, byte swaps, bit fields, leading-bit counts and
// conditional moves.
#include "program.h"

	program_start
	li	$t0, 0x89ab80f0
	li	$t1, 0x12345670
	li	$t2, -1
	li	$t3, 0x12345678
	li	$t6, 0x87654321

	seb	$t5, $t0
	result	$t5
	seh	$t5, $t0
	result	$t5
	seb	$t5, $t1
	result	$t5
	seh	$t5, $t1
	result	$t5
	wsbh	$t5, $t3
	result	$t5
	rotr	$t5, $t5, 16
	result	$t5
	ext	$t5, $t3, 4, 8
	result	$t5
	ext	$t5, $t3, 0, 32
	result	$t5
	ext	$t5, $t6, 31, 1
	result	$t5
	ext	$t5, $t3, 28, 4
	result	$t5
	li	$t5, -1
	ins	$t5, $t3, 8, 12
	result	$t5
	move	$t5, $zero
	ins	$t5, $t2, 31, 1
	result	$t5
	move	$t5, $t3
	ins	$t5, $zero, 0, 32
	result	$t5
	clz	$t5, $zero
	result	$t5
	li	$t4, 1
	clz	$t5, $t4
	result	$t5
	clz	$t5, $t6
	result	$t5
	li	$t4, 0x00012345
	clz	$t5, $t4
	result	$t5
	clo	$t5, $t2
	result	$t5
	clo	$t5, $zero
	result	$t5
	li	$t4, 0xfff0000f
	clo	$t5, $t4
	result	$t5
	li	$t4, 0x7fffffff
	clo	$t5, $t4
	result	$t5
	li	$t5, 0x11111111
	movn	$t5, $t3, $t2
	result	$t5
	li	$t5, 0x22222222
	movn	$t5, $t3, $zero
	result	$t5
	li	$t5, 0x33333333
	movz	$t5, $t3, $zero
	result	$t5
	li	$t5, 0x44444444
	movz	$t5, $t3, $t2
	result	$t5
	program_halt

// Memory benchmark: a0 passes copying 256 KiB from one kseg0 buffer to
// another a word at a time, then summing the copy.
#include "program.h"

#define BENCH_SRC 0x80400000
#define BENCH_DST 0x80800000
#define BENCH_BYTES 0x40000

	program_start
	move	$s1, $a0
	move	$v0, $zero
1:	li	$t0, BENCH_SRC
	li	$t1, BENCH_DST
	li	$t2, BENCH_SRC + BENCH_BYTES
2:	lw	$t3, 0($t0)
	lw	$t4, 4($t0)
	addiu	$t0, $t0, 8
	sw	$t3, 0($t1)
	sw	$t4, 4($t1)
	bne	$t0, $t2, 2b
	addiu	$t1, $t1, 8
	li	$t1, BENCH_DST
	li	$t2, BENCH_DST + BENCH_BYTES
3:	lw	$t3, 0($t1)
	addiu	$t1, $t1, 4
	bne	$t1, $t2, 3b
	addu	$v0, $v0, $t3
	addiu	$s1, $s1, -1
	bnez	$s1, 1b
	nop
	result	$v0
	program_halt

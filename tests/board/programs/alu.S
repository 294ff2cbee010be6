// ALU with immediate and register operands, set-on-less-than variants and
// writes to r0. Cases in the order of the host table.
#include "program.h"

	program_start
	li	$t0, 0x7fffffff
	li	$t1, 0x80000000
	li	$t2, -1
	li	$t3, 0x12345678
	li	$t4, 0x0000ffff

	addu	$t5, $t0, $t0
	result	$t5
	addiu	$t5, $t0, 1
	result	$t5
	addiu	$t5, $zero, -32768
	result	$t5
	subu	$t5, $t1, $t0
	result	$t5
	subu	$t5, $zero, $t3
	result	$t5
	add	$t5, $t3, $t4
	result	$t5
	addi	$t5, $t3, -0x5678
	result	$t5
	sub	$t5, $t3, $t3
	result	$t5
	and	$t5, $t3, $t4
	result	$t5
	or	$t5, $t3, $t1
	result	$t5
	xor	$t5, $t3, $t2
	result	$t5
	nor	$t5, $t3, $t4
	result	$t5
	andi	$t5, $t2, 0x8001
	result	$t5
	ori	$t5, $t1, 0x8001
	result	$t5
	xori	$t5, $t2, 0xffff
	result	$t5
	lui	$t5, 0x8765
	result	$t5
	slt	$t5, $t1, $t0
	result	$t5
	slt	$t5, $t0, $t1
	result	$t5
	sltu	$t5, $t1, $t0
	result	$t5
	sltu	$t5, $t0, $t1
	result	$t5
	slti	$t5, $t2, 0
	result	$t5
	slti	$t5, $t0, -1
	result	$t5
	sltiu	$t5, $t3, -1
	result	$t5
	sltiu	$t5, $t2, -1
	result	$t5
	sltiu	$t5, $zero, 1
	result	$t5
	slt	$t5, $t2, $t2
	result	$t5
	sltu	$t5, $zero, $t3
	result	$t5
	addiu	$zero, $t3, 1
	result	$zero
	program_halt

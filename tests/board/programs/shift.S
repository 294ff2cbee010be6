// Shifts by immediate and by register (low five bits only), rotations.
#include "program.h"

	program_start
	li	$t1, 0x80000000
	li	$t3, 0x12345678
	li	$t6, 0x87654321
	li	$t7, 0x24
	li	$t9, 0x104
	li	$s0, 32

	sll	$t5, $t3, 4
	result	$t5
	sll	$t5, $t3, 0
	result	$t5
	srl	$t5, $t6, 4
	result	$t5
	sra	$t5, $t6, 4
	result	$t5
	sra	$t5, $t3, 31
	result	$t5
	sra	$t5, $t1, 31
	result	$t5
	srl	$t5, $t1, 31
	result	$t5
	sllv	$t5, $t3, $t7
	result	$t5
	srlv	$t5, $t6, $t7
	result	$t5
	srav	$t5, $t6, $t7
	result	$t5
	rotr	$t5, $t3, 8
	result	$t5
	rotr	$t5, $t3, 0
	result	$t5
	rotr	$t5, $t6, 31
	result	$t5
	rotrv	$t5, $t3, $t9
	result	$t5
	rotrv	$t5, $t3, $zero
	result	$t5
	sllv	$t5, $t3, $s0
	result	$t5
	srav	$t5, $t1, $s0
	result	$t5
	program_halt

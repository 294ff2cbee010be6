// Stores every general register as the boot firmware left it (slot r for
// register r), then Status. at is parked in HI while it holds the results
// address.
#include "program.h"

	.set	noat
	.text
	.globl	_start
_start:
	mthi	$1
	lui	$1, %hi(RESULTS)
	.irp	r, 0,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31
	sw	$\r, (\r * 4)($1)
	.endr
	mfhi	$2
	sw	$2, 4($1)
	mfc0	$2, $12
	sw	$2, 32 * 4($1)
	.set	at
	program_halt

// Record benchmark: an endless loop of coprocessor-0 writes and cache
// operations, six instructions a pass: a write to Compare, a write to
// Config (a register the board does not model: flagged), and the two hit
// operations on one line. The run ends at the instruction limit.
#include "program.h"

	program_start
	li	$t0, SCRATCH
	move	$t1, $zero
1:	mtc0	$t1, $11
	cache	Hit_Writeback_Inv_D, 0($t0)
	mtc0	$t1, $16
	cache	Hit_Invalidate_I, 0($t0)
	b	1b
	addiu	$t1, $t1, 1

// Runs at the link address: places a small kernel at the kernel load
// address, makes it coherent, and enters it through t9 with a0-a3 set.
// The kernel (hand-encoded words, one cache line) waits for the
// transmitter, sends 'K' and halts.
#include "program.h"
#include "corvane/layout.h"

	program_start
	la	$t0, kernel_words
	li	$t1, load_address
	li	$t2, 8
1:	lw	$t3, 0($t0)
	sw	$t3, 0($t1)
	addiu	$t0, $t0, 4
	addiu	$t2, $t2, -1
	bnez	$t2, 1b
	addiu	$t1, $t1, 4
	li	$t1, load_address
	cache	Hit_Writeback_Inv_D, 0($t1)
	cache	Hit_Invalidate_I, 0($t1)
	sync
	li	$a0, 0x11111111
	li	$a1, 0x22222222
	li	$a2, 0x33333333
	li	$a3, 0x44444444
	li	$t9, load_address
	.globl	enter_kernel
enter_kernel:
	jr	$t9
	nop
	program_halt

kernel_words:
	.word	0x3c08be00	// lui   t0, 0xbe00
	.word	0x8d090c14	// lw    t1, 0xc14(t0)
	.word	0x31290040	// andi  t1, t1, 0x40
	.word	0x1120fffd	// beqz  t1, -3 words
	.word	0x3409004b	// ori   t1, zero, 'K' (delay slot)
	.word	0xad090c00	// sw    t1, 0xc00(t0)
	.word	0x1000ffff	// b     .
	.word	0x00000000	// nop

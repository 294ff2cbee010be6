// Faults, one per case, chosen by a0: each case is four instructions, t1
// loaded with lui/ori, then the faulting instruction and a nop (a delay
// slot for the jumps). The host table gives each faulting word.
#include "program.h"

	.macro	fcase addr, insn:vararg
	lui	$t1, (\addr >> 16) & 0xffff
	ori	$t1, $t1, \addr & 0xffff
	\insn
	nop
	.endm

	program_start
	li	$t3, 0x7fffffff
	sll	$t0, $a0, 4
	la	$t2, cases
	addu	$t2, $t2, $t0
	jr	$t2
	nop

	.balign	16
	.globl	cases
cases:
	fcase	0x80100001, lw $t2, 0($t1)	// 0 unaligned word load
	fcase	0x80100001, sh $t2, 0($t1)	// 1 unaligned halfword store
	fcase	0x80100000, sw $t2, 2($t1)	// 2 unaligned word store
	fcase	0x00001000, lw $t2, 0($t1)	// 3 kuseg
	fcase	0xc0000000, lw $t2, 0($t1)	// 4 kseg2
	fcase	0xe0000000, sw $t2, 0($t1)	// 5 kseg3
	fcase	0x90000000, lw $t2, 0($t1)	// 6 past the end of RAM, kseg0
	fcase	0xbe000c20, lw $t2, 0($t1)	// 7 past the serial-port window
	fcase	0, .word 0x6000beef		// 8 reserved opcode
	fcase	0, syscall			// 9
	fcase	0, add $t2, $t3, $t3		// 10 signed overflow
	fcase	0, teq $zero, $zero		// 11 trap taken
	fcase	0x80001002, jr $t1		// 12 unaligned fetch
	fcase	0x90000000, jr $t1		// 13 fetch past the end of RAM
	program_halt

/*
 * Demo kernel: the smallest program that boots like the board's real
 * kernel. Linked to run at 0x80001000, it begins with 0x400 bytes of zero
 * words (nops) and a jump to its own entry, prints one line on the first
 * serial port with the registers it was entered with, and halts.
 *
 *   demo kernel: a0=........ a1=........ a2=........ a3=........ sp=........ t9=........
 */
#include "corvane/hw/mt7621.h"

	.set	noreorder
	.set	noat
	.section .text.head, "ax"
	.globl	kernel_start
kernel_start:
	.fill	0x100, 4, 0
	j	kernel_entry
	nop

	.text
kernel_entry:
	/* Keep what the loader handed over before anything is clobbered. */
	move	$s0, $a0
	move	$s1, $a1
	move	$s2, $a2
	move	$s3, $a3
	move	$s4, $sp
	move	$s5, $t9

	la	$a0, text_head
	bal	put_text
	nop

	la	$s6, reg_names          /* six names, five bytes each with the NUL */
	move	$s7, $zero
1:	move	$a0, $s6
	bal	put_text
	nop
	/* a0 := the s-register for this name */
	sll	$t0, $s7, 3
	la	$t1, pick
	addu	$t1, $t1, $t0
	jalr	$t1
	nop
	bal	put_hex
	nop
	addiu	$s6, $s6, 5
	addiu	$s7, $s7, 1
	sltiu	$t0, $s7, 6
	bnez	$t0, 1b
	nop

	la	$a0, text_tail
	bal	put_text
	nop
halt:
	b	halt
	nop

	/* Eight bytes per entry: return the saved register in a0. */
pick:
	jr	$ra
	move	$a0, $s0
	jr	$ra
	move	$a0, $s1
	jr	$ra
	move	$a0, $s2
	jr	$ra
	move	$a0, $s3
	jr	$ra
	move	$a0, $s4
	jr	$ra
	move	$a0, $s5

/* put_char(a0): wait for an empty transmitter, send, wait again. Uses t8, t9. */
put_char:
	li	$t8, MT7621_UART1_KSEG1
1:	lw	$t9, UART_LSR($t8)
	andi	$t9, $t9, UART_LSR_TEMT
	beqz	$t9, 1b
	nop
	sw	$a0, UART_THR($t8)
2:	lw	$t9, UART_LSR($t8)
	andi	$t9, $t9, UART_LSR_TEMT
	beqz	$t9, 2b
	nop
	jr	$ra
	nop

/* put_text(a0): send a NUL-terminated text as it stands. Uses t0-t2, t8, t9. */
put_text:
	move	$t2, $ra
	move	$t1, $a0
1:	lbu	$a0, 0($t1)
	beqz	$a0, 2f
	nop
	bal	put_char
	addiu	$t1, $t1, 1
	b	1b
	nop
2:	jr	$t2
	nop

/* put_hex(a0): eight lower-case hexadecimal digits. Uses t0-t3, t8, t9. */
put_hex:
	move	$t2, $ra
	move	$t3, $a0
	li	$t1, 8
1:	srl	$a0, $t3, 28
	sltiu	$t0, $a0, 10
	bnez	$t0, 2f
	addiu	$a0, $a0, '0'
	addiu	$a0, $a0, 'a' - '0' - 10
2:	bal	put_char
	sll	$t3, $t3, 4
	addiu	$t1, $t1, -1
	bnez	$t1, 1b
	nop
	jr	$t2
	nop

	.section .rodata, "a"
text_head:
	.asciz	"demo kernel:"
reg_names:
	.asciz	" a0="
	.asciz	" a1="
	.asciz	" a2="
	.asciz	" a3="
	.asciz	" sp="
	.asciz	" t9="
text_tail:
	.asciz	"\r\n"

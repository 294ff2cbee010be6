// Sends a text through the serial port as the loader does: for each byte,
// wait for the transmitter to be empty (line status bit 6), store the
// byte sign-extended to a word, wait again.
#include "program.h"

	program_start
	li	$t0, MT7621_UART1_KSEG1
	la	$t1, text
	li	$t2, text_end - text
1:	lb	$t3, 0($t1)
2:	lw	$t4, UART_LSR($t0)
	andi	$t4, $t4, UART_LSR_TEMT
	beqz	$t4, 2b
	nop
	sw	$t3, UART_THR($t0)
3:	lw	$t4, UART_LSR($t0)
	andi	$t4, $t4, UART_LSR_TEMT
	beqz	$t4, 3b
	nop
	addiu	$t2, $t2, -1
	bnez	$t2, 1b
	addiu	$t1, $t1, 1
	program_halt

text:	.ascii	"Hello, board\r\n\x80\xff\x00!"
text_end:

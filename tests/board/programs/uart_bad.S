// Serial-port accesses the port does not take: a byte store to the
// transmit holding register, a load of the interrupt-enable register, a
// halfword load of the line status register and a store to the line
// control register. Each is flagged; the two valid accesses after them
// are not.
#include "program.h"

	.globl	bad_sb_thr, bad_lw_ier, bad_lh_lsr, bad_sw_lcr, good_lw_lsr
	program_start
	li	$t0, MT7621_UART1_KSEG1
	li	$t1, 0x41
bad_sb_thr:
	sb	$t1, UART_THR($t0)
bad_lw_ier:
	lw	$t2, UART_IER($t0)
bad_lh_lsr:
	lh	$t2, UART_LSR($t0)
bad_sw_lcr:
	sw	$t1, UART_LCR($t0)
good_lw_lsr:
	lw	$t2, UART_LSR($t0)
	sw	$t1, UART_THR($t0)
	program_halt

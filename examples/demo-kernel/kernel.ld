/* The demo kernel runs where the loader decodes it: 0x80001000. */
OUTPUT_ARCH(mips)
ENTRY(kernel_start)
SECTIONS
{
  . = 0x80001000;
  .text : {
    KEEP(*(.text.head))
    *(.text .text.*)
    *(.rodata .rodata.*)
  }
  /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.gnu.attributes) *(.comment) *(.note*) *(.data) *(.bss) }
}
ASSERT(kernel_start == 0x80001000, "the kernel must start at its load address")

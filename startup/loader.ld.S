/*
 * Link layout of the loader image, run through the C preprocessor so that
 * the constants of corvane/layout.h become symbol assignments here.
 *
 * The image is one section at link_address: startup first, then every
 * other routine, then the texts (.texts.<order>, each at a 4-byte boundary
 * with zero bytes up to the next), then the payload at the next 4-byte
 * boundary, fed to the link as a binary input file named payload.lzma
 * (its contents become that file's .data). Nothing else is kept: the
 * loader's only variables lie behind the image at fixed addresses.
 */
#include "corvane/layout.h"

OUTPUT_ARCH(mips)
ENTRY(startup)

SECTIONS
{
    . = link_address;

    /*
     * SUBALIGN(4): MIPS code needs word alignment only; without it the
     * empty .text of every object (aligned to 16 by the assembler) would
     * open gaps between the routines.
     */
    .text : SUBALIGN(4) {
        KEEP(*(.text.entry))
        *(.text .text.*)
        . = ALIGN(4);
        KEEP(*(SORT_BY_NAME(.texts.*)))
        . = ALIGN(4);
        payload_start = .;
        KEEP(*payload.lzma(.data))
        image_end = .;
    } = 0

    /*
     * Behind the image: the reserve that the entry routine's copy carries
     * along, then the eight words of loader_state, the 8 KiB stack and the
     * probability workspace. The granule of 32 bytes is one cache line:
     * loader_state then lies on a line boundary, so the copy's line-by-line
     * cache maintenance (which ends at loader_state with its low five bits
     * cleared) covers every copied byte, and stack_top - 16 stays a multiple
     * of 8 as the o32 calling convention expects.
     */
    loader_state = ALIGN(image_end, image_end_granule) + image_tail_reserve;
    image_tail_gap = loader_state - image_end;  /* its length */
    stack_top = loader_state + loader_state_size + stack_size;
    probability_workspace = stack_top;

    /*
     * The code must carry no data of its own: no initialised or zeroed
     * variables and no read-only data outside the texts. Collected here
     * only to be measured, never loaded.
     */
    .code_data (NOLOAD) : {
        code_data_start = .;
        *(.data .data.* .sdata .sdata.* .lit4 .lit8)
        *(.rodata .rodata.* .srodata .srodata.*)
        *(.bss .bss.* .sbss .sbss.* .scommon COMMON)
        *(.got .got.* .got.plt .plt .dynamic .dynsym .dynstr .interp)
        *(.rel.* .rela.* .init_array* .fini_array* .ctors* .dtors* .tdata* .tbss*)
        code_data_end = .;
    }

    /DISCARD/ : {
        *(.MIPS.abiflags) *(.MIPS.options) *(.reginfo) *(.pdr) *(.mdebug.*)
        *(.gnu.attributes) *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*)
        *(.debug*) *(.stab*)
    }
}

ASSERT(startup == link_address,
       "startup must be the image's first instruction, at link_address")
ASSERT(code_data_end == code_data_start,
       "the loader's code carries data (.data, .bss, .rodata...): variables belong in loader_state, texts in .texts.*")
ASSERT(payload_start % 4 == 0, "payload_start must lie on a 4-byte boundary")
ASSERT(image_end - payload_start >= 13,
       "the payload is shorter than its 13-byte header (is payload.lzma among the inputs?)")
ASSERT(loader_state % 4 == 0, "loader_state must be word-aligned")
ASSERT(loader_state % CACHE_LINE_SIZE == 0,
       "loader_state must lie on a cache-line boundary for the copy's cache maintenance")
ASSERT(loader_state - link_address <= kernel_room,
       "the copy stretch (loader_state - link_address) exceeds 0x01FFF000 bytes: the load copy would overlap link_address")
ASSERT((stack_top - stack_arg_area) % 8 == 0, "the initial stack pointer must be 8-aligned")
ASSERT(stack_top <= loader_ram_end, "the stack ends beyond the board's RAM")

// The loader's fixed memory map. Addresses that depend on the payload's
// length (payload_start, image_end, loader_state, stack_top) are placed by
// the linker script and declared for C++ in corvane/layout_symbols.h.
#pragma once
#include "corvane/hw/hw_const.h"
#include "corvane/hw/mips32.h"

// Build setting shared by the loader and the image build: how much RAM the
// board is assumed to have. The loader refuses a payload whose probability
// workspace would end beyond it.
#ifndef CORVANE_LOADER_RAM_MIB
#define CORVANE_LOADER_RAM_MIB 64
#endif

// Where the boot firmware places and enters the executable's segment; the
// kernel is decoded over that load copy and entered at the same address.
LAYOUT_CONST(load_address, 0x80001000)
// Where the image runs after the entry routine has moved it.
LAYOUT_CONST(link_address, 0x82000000)
// Room for the decoded kernel below the running image: 0x01FFF000 bytes.
LAYOUT_CONST(kernel_room, (link_address - load_address))
// Reserve between the aligned image end and loader_state.
LAYOUT_CONST(image_tail_reserve, 0x80000)
// Granule to which image_end is aligned before the reserve is added.
LAYOUT_CONST(image_end_granule, 32)
LAYOUT_CONST(loader_state_words, 8)
LAYOUT_CONST(loader_state_size, (loader_state_words * 4))
LAYOUT_CONST(stack_size, 8192)
// Register-argument save area left above the initial stack pointer.
LAYOUT_CONST(stack_arg_area, 16)
LAYOUT_CONST(loader_ram_size, (CORVANE_LOADER_RAM_MIB * 0x100000))
LAYOUT_CONST(loader_ram_end, (KSEG0_BASE + loader_ram_size))

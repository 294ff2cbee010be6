// One definition of a constant, readable from C++, from preprocessed
// assembly (.S) and from the preprocessed linker script alike. Values must
// be plain integer expressions that both the compiler and the assembler
// understand: no integer suffixes, no casts.
//
// HW_CONST names a hardware constant, LAYOUT_CONST a figure of the
// loader's memory map (corvane/layout.h). The linker script sees the map
// and, of the hardware, only what the map is built from (HW_MAP_CONST),
// as symbols of the script alone (hidden, never global); every other
// hardware constant stays out of the link and its map.
#pragma once

#if defined(__LINKER_SCRIPT__)
#define HW_CONST(name, value)
#define HW_MAP_CONST(name, value) HIDDEN(name = value);
#define LAYOUT_CONST(name, value) name = value;
#elif defined(__ASSEMBLER__)
#define HW_CONST(name, value) .equ name, value
#define HW_MAP_CONST(name, value) HW_CONST(name, value)
#define LAYOUT_CONST(name, value) HW_CONST(name, value)
#else
#include <stdint.h>
#define HW_CONST(name, value) inline constexpr uint32_t name = (value);
#define HW_MAP_CONST(name, value) HW_CONST(name, value)
#define LAYOUT_CONST(name, value) HW_CONST(name, value)
#endif

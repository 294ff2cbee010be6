// One definition of a hardware constant, readable from C++, from
// preprocessed assembly (.S) and from the preprocessed linker script alike. Values must be plain
// integer expressions that both the compiler and the assembler understand: no integer suffixes, no
// casts.
#pragma once

#if defined(__LINKER_SCRIPT__)
#define HW_CONST(name, value) name = value;
#elif defined(__ASSEMBLER__)
#define HW_CONST(name, value) .equ name, value
#else
#include <stdint.h>
#define HW_CONST(name, value) inline constexpr uint32_t name = (value);
#endif

// Entry points that assembly reaches: startup is the image's first
// instruction (startup.S); it jumps to loader_run at its link address with
// sp = stack_top - 16 and boot_args still in a0-a3, which loader_run takes
// as its four parameters. Neither returns.
#pragma once
#include <stdint.h>

extern "C" [[noreturn]] void startup();
extern "C" [[noreturn]] void loader_run(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

// Entry points that assembly reaches: startup is the image's first
// instruction (startup.S); it jumps to loader_run at its link address with
// sp = stack_top - 16 and boot_args still in a0-a3. Neither returns.
#pragma once

extern "C" [[noreturn]] void startup();
extern "C" [[noreturn]] void loader_run();

#include "corvane/loader_halt.h"

// A branch to itself: the board model and a debugger both recognise it.
extern "C" [[noreturn]] void loader_halt()
{
    for (;;)
        asm volatile("");
}

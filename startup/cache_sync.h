// Cache maintenance over code that was written as data: every 32-byte line
// is written back from the primary data cache and dropped from the primary
// instruction cache, by address (Hit operations), never by index.
#pragma once
#include <stdint.h>

#include "corvane/hw/mips32.h"
#include "corvane/layout.h"

inline void cache_sync_line(uintptr_t line)
{
    asm volatile("cache %0, 0(%1)" : : "i"(Hit_Writeback_Inv_D), "r"(line) : "memory");
    asm volatile("cache %0, 0(%1)" : : "i"(Hit_Invalidate_I), "r"(line) : "memory");
}

// The lines of size bytes from start: from the line of start to the line
// that holds the last byte, that line included; the stop test follows the
// two operations and is a test for equality. No sync follows. A size of 0
// treats no line, and the range is clipped at link_address, so that a size
// beyond the kernel room neither reaches the running loader nor wraps past
// the top of memory.
inline void cache_sync_range(uintptr_t start, uint32_t size)
{
    if (size == 0)
        return;
    if (start < link_address && size > link_address - start)
        size = link_address - start;
    uintptr_t line = start & ~uintptr_t(CACHE_LINE_MASK);
    uintptr_t const last = (start + size - 1) & ~uintptr_t(CACHE_LINE_MASK);
    for (;;) {
        cache_sync_line(line);
        if (line == last)
            break;
        line += CACHE_LINE_SIZE;
    }
}

// The boot sequence: banner and notice, the payload header and its
// properties, the decoding, the cache maintenance over the kernel, the
// entry message and the jump to the kernel with the firmware's arguments.
#include <stdint.h>

#include "cache_sync.h"
#include "console/console.h"
#include "corvane/layout.h"
#include "corvane/layout_symbols.h"
#include "corvane/loader_halt.h"
#include "corvane/loader_state.h"
#include "corvane/text.h"
#include "decode/payload_decode.h"
#include "decode/payload_header.h"
#include "entry.h"

LOADER_TEXT(10) extern const char banner_text[] = "\n\nCorvane kernel loader for MIPS based SoC\n";
LOADER_TEXT(11)
extern const char notice_text[] = "The kernel travels LZMA-compressed inside this loader.\n";
LOADER_TEXT(12) extern const char props_error_text[] = "Incorrect LZMA stream properties!\n";
LOADER_TEXT(13) extern const char halted_text[] = "\nSystem halted!\n";
LOADER_TEXT(14) extern const char progress_text[] = "Decompressing kernel... ";
LOADER_TEXT(15) extern const char done_text[] = "done!\n";
LOADER_TEXT(16) extern const char failed_text[] = "failed, ";
LOADER_TEXT(17) extern const char data_error_text[] = "data error!\n";
LOADER_TEXT(18) extern const char entry_text[] = "Starting kernel at %08x...\n\n";

namespace {

[[noreturn]] void halt_after(const char* reason)
{
    console_print(reason);
    console_print(halted_text);
    loader_halt();
}

// a0-a3 := boot_args, sp back to stack_top - 16 (the sequence's frame is
// given up), ra cleared so that nothing leads back into the loader, and a
// plain jump through t9, which holds the entry address too.
[[noreturn]] inline void enter_kernel(uintptr_t entry, const volatile uint32_t (&boot_args)[4])
{
    register uint32_t a0 asm("$4") = boot_args[0];
    register uint32_t a1 asm("$5") = boot_args[1];
    register uint32_t a2 asm("$6") = boot_args[2];
    register uint32_t a3 asm("$7") = boot_args[3];
    register uintptr_t t9 asm("$25") = entry;
    uintptr_t const sp = reinterpret_cast<uintptr_t>(stack_top) - stack_arg_area;
    asm volatile(".set push\n\t.set noreorder\n\t"
                 "move $sp, %[sp]\n\t"
                 "move $ra, $zero\n\t"
                 "jr $t9\n\t"
                 "nop\n\t"
                 ".set pop"
                 :
                 : "r"(a0), "r"(a1), "r"(a2), "r"(a3), "r"(t9), [sp] "r"(sp));
    __builtin_unreachable();
}

}  // namespace

extern "C" [[noreturn]] void loader_run(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3)
{
    // boot_args live in this frame from before the first call to the hand-off.
    volatile uint32_t boot_args[4] = {a0, a1, a2, a3};

    console_print(banner_text);
    console_print(notice_text);

    loader_state.kernel_load_address = reinterpret_cast<uint8_t*>(load_address);
    uint8_t const props = payload_read_header();
    if (!lzma_props_split(props))
        halt_after(props_error_text);

    console_print(progress_text);
    if (payload_decode() != decode_ok) {
        console_print(failed_text);
        halt_after(data_error_text);
    }
    console_print(done_text);

    // One reading serves the maintenance, the message and the jump.
    uintptr_t const entry = reinterpret_cast<uintptr_t>(loader_state.kernel_load_address);
    cache_sync_range(entry, loader_state.kernel_size);
    console_print(entry_text, entry);
    enter_kernel(entry, boot_args);
}

// Placeholder main sequence: the boot sequence replaces it. The image links
// and starts without it doing anything yet.
#include "startup/entry.h"
#include "startup/loader_halt.h"

extern "C" [[noreturn]] void loader_run()
{
    loader_halt();
}

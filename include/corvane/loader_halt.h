// The loader's one end on every failure: an endless loop, never left.
// startup/ defines it; a host build of the console takes it from the
// program it is linked into.
#pragma once

extern "C" [[noreturn]] void loader_halt();

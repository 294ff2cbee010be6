// The loader's one end on every failure: an endless loop, never left.
#pragma once

extern "C" [[noreturn]] void loader_halt();

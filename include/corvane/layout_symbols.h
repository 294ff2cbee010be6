// Addresses the linker script fixes from the payload's length, declared
// once for the loader's C++ code. Each is a symbol with no storage of its
// own: take its address, never its value.
#pragma once
#include <stdint.h>

extern "C" {
extern const uint8_t payload_start[];  // the payload's 13-byte header
extern const uint8_t image_end[];      // just past the payload's last byte
extern uint32_t stack_top[];           // top of the 8 KiB stack; first workspace cell
}

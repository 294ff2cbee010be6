// Placement of the loader's texts. Every text lives in a section of its own
// named .texts.<order>; the linker script lays them out behind the code in
// that order, each at a 4-byte boundary with zero bytes up to the next one.
//
//   LOADER_TEXT(10) extern const char banner_text[] = "...";
//
// Orders in use: 00 the empty text, 01 the formatter's fatal message,
// 10..19 the boot sequence's messages in the order they can be printed.
#pragma once

#define LOADER_TEXT_SECTION(order) ".texts." #order
#define LOADER_TEXT(order) [[gnu::section(LOADER_TEXT_SECTION(order)), gnu::aligned(4), gnu::used]]

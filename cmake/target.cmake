# Flags for the loader's freestanding MIPS code.
#   -fno-tree-loop-distribute-patterns  keeps gcc from turning loops into
#                                       memset/memcpy calls: nothing is linked
#   -fno-stack-protector               there is no run-time to report to
#   -fno-tree-switch-conversion         keeps switches as code, not tables in .rodata
#   -ffunction-sections                lets the linker script order routines
#   -Os                                the default; a file that needs speed
#                                      says so with its own -O option
set(CORVANE_TARGET_FLAGS
  -march=mips32r2 -EL -mabi=32 -msoft-float -mno-abicalls -fno-pic -G0
  -ffreestanding -fno-exceptions -fno-asynchronous-unwind-tables
  -fno-unwind-tables -fno-jump-tables -fno-tree-switch-conversion -mno-check-zero-division
  -fno-tree-loop-distribute-patterns -fno-stack-protector -fno-common
  -ffunction-sections -fdata-sections -nostdlib -nostartfiles -Os)
set(CORVANE_TARGET_CXX_FLAGS -std=c++20 -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit)

add_compile_options(${CORVANE_TARGET_FLAGS}
  "$<$<COMPILE_LANGUAGE:CXX>:${CORVANE_TARGET_CXX_FLAGS}>"
  -Wall -Wextra)
add_compile_definitions(CORVANE_LOADER_RAM_MIB=${CORVANE_LOADER_RAM_MIB})

# The loader's code is the same whatever the host build's type.
foreach(lang C CXX ASM)
  foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_${lang}_FLAGS_${config} "")
  endforeach()
endforeach()

# Host build: C++20 with the machine's compiler, and the target sub-build.
include(CTest)
include(ExternalProject)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# The cross tools' prefix is fixed when the build is first configured: the
# CROSS_COMPILE cache variable (-DCROSS_COMPILE=...), else the CROSS_COMPILE
# environment variable of that configure run, else mipsel-linux-gnu-. The
# target sub-build gets the same prefix, and corvane-image runs the linker
# found here: the environment of a later run changes neither.
if(DEFINED ENV{CROSS_COMPILE} AND NOT "$ENV{CROSS_COMPILE}" STREQUAL "")
  set(corvane_cross_default "$ENV{CROSS_COMPILE}")
else()
  set(corvane_cross_default "mipsel-linux-gnu-")
endif()
set(CROSS_COMPILE "${corvane_cross_default}" CACHE STRING "Prefix of the cross tools")
find_program(CORVANE_CROSS_LD NAMES ${CROSS_COMPILE}ld REQUIRED)
find_program(CORVANE_CROSS_CXX NAMES ${CROSS_COMPILE}g++ REQUIRED)

add_compile_options(-Wall -Wextra)
# The sanitized build of the tools and their tables (tests/sanitized).
option(CORVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(CORVANE_SANITIZE)
  set(corvane_sanitize -fsanitize=address,undefined -fno-sanitize-recover=undefined
      -fno-omit-frame-pointer)
  add_compile_options(${corvane_sanitize})
  add_link_options(${corvane_sanitize})
endif()
add_compile_definitions(CORVANE_LOADER_RAM_MIB=${CORVANE_LOADER_RAM_MIB})

find_package(PkgConfig REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
endif()

# The loader's MIPS objects, linker script and test programs; a build that
# is given CORVANE_REUSE_TARGET_DIR (the sanitized one) uses another build's.
if(CORVANE_REUSE_TARGET_DIR)
  set(CORVANE_TARGET_DIR ${CORVANE_REUSE_TARGET_DIR})
  add_custom_target(target)
else()
  set(CORVANE_TARGET_DIR ${CMAKE_BINARY_DIR}/target)
  ExternalProject_Add(target
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CORVANE_TARGET_DIR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mipsel-linux-gnu.cmake
      -DCORVANE_TARGET=ON
      -DCROSS_COMPILE=${CROSS_COMPILE}
      -DCORVANE_LOADER_RAM_MIB=${CORVANE_LOADER_RAM_MIB}
      -DCMAKE_BUILD_TYPE=Release
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endif()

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

set(CROSS_COMPILE "mipsel-linux-gnu-" CACHE STRING "Prefix of the cross tools")
find_program(CORVANE_CROSS_LD NAMES ${CROSS_COMPILE}ld REQUIRED)
find_program(CORVANE_CROSS_CXX NAMES ${CROSS_COMPILE}g++ REQUIRED)

add_compile_options(-Wall -Wextra)
add_compile_definitions(CORVANE_LOADER_RAM_MIB=${CORVANE_LOADER_RAM_MIB})

find_package(PkgConfig REQUIRED)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
if(BUILD_TESTING)
  find_package(GTest REQUIRED)
  pkg_check_modules(UNICORN REQUIRED IMPORTED_TARGET unicorn)
endif()

# The loader's MIPS objects, linker script and test programs.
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

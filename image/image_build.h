// The image build: compress a raw kernel (or take a ready .lzma stream),
// link the loader with it behind its code and texts, write the raw image
// and wrap it into the one-segment executable the boot firmware loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvane::image {

struct LzmaSettings {
    uint32_t lc = 1, lp = 2, pb = 2;
    uint32_t dict = 2u << 20;
};

struct BuildOptions {
    // Exactly one of kernel and payload is set.
    std::optional<std::string> kernel;   // raw kernel built to run at 0x80001000
    std::optional<std::string> payload;  // ready .lzma stream
    bool unchecked = false;              // embed the payload as it is (tests only)
    LzmaSettings lzma;

    std::string out_elf;                    // the executable
    std::optional<std::string> out_bin;     // raw image, link_address to image_end
    std::optional<std::string> out_map;     // linker map
    std::optional<std::string> out_linked;  // the linked, unwrapped ELF (symbols)

    // Tools and loader parts; empty means the paths this build was configured with.
    std::string ld;             // cross linker
    std::string loader_object;  // relocatable loader.o
    std::string linker_script;  // preprocessed loader.ld
    // RAM the board has; unset means the build setting CORVANE_LOADER_RAM_MIB.
    std::optional<uint32_t> ram_mib;
};

// What the link placed, for the summary and for tests.
struct Layout {
    uint32_t kernel_size = 0;  // decoded size (0 when only a stream was given unchecked)
    uint32_t payload_size = 0;
    uint32_t payload_start = 0;
    uint32_t image_end = 0;
    uint32_t loader_state = 0;
    uint32_t stack_top = 0;
    uint32_t workspace_end = 0;
    uint32_t room_below_link = 0;  // link_address - (load_address + copy stretch)
};

struct BuildResult {
    bool ok = false;
    int status = 0;     // the exit status of the shared convention (host/exit_status.h)
    std::string error;  // one line naming the file and the cause
    std::vector<std::string> warnings;
    Layout layout;
};

// Refuses, before writing anything, options that do not go together, paths
// that name one file, and destinations that cannot take the outputs; then
// builds, and writes the outputs all together or not at all. A refusal
// leaves every file as it was. Only running out of memory throws.
BuildResult build_image(const BuildOptions& opts);

// The summary corvane-image prints.
std::string summary(const BuildResult& r);

}  // namespace corvane::image

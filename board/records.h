// Everything the board records while it runs, for tests and the report.
// Invariant: the records only grow while the Board lives; flags beyond
// max_flags are counted in flag_count but not kept.
#pragma once

#include "board/board.h"

#include <array>
#include <string>
#include <vector>

namespace corvane::board {

struct Records {
    static constexpr size_t max_flags = 100000;

    std::vector<UartTransmit> uart;
    std::string uart_bytes;
    std::vector<CacheOpRecord> cache_ops;
    std::array<uint64_t, synci_op + 1> cache_op_counts{};  // by op, synci last
    uint64_t sync = 0;
    uint64_t ehb = 0;
    uint64_t hazard_jumps = 0;
    std::vector<Flag> flags;
    uint64_t flag_count = 0;
    std::vector<Cp0Write> cp0_writes;

    void flag(uint64_t insn, uint32_t pc, std::string what)
    {
        ++flag_count;
        if (flags.size() < max_flags)
            flags.push_back({insn, pc, std::move(what)});
    }
};

}  // namespace corvane::board

// Everything the board records while it runs, for tests and the report.
//
// Invariants: every count is exact and only grows while the Board lives;
// each list holds the first Config::record_limit events of its kind, in
// the order they happened, so that a record costs the same memory after a
// thousand instructions as after a billion. uart_bytes holds the bytes of
// the kept transmits.
#pragma once

#include "board/board.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::board {

// The first `limit` events of one kind and how many there were.
template <class Event>
class EventLog {
public:
    explicit EventLog(uint32_t limit) : limit_(limit) {}

    bool keeps_next() const { return kept_.size() < limit_; }
    void add(Event e)
    {
        if (keeps_next())
            kept_.push_back(std::move(e));
        ++count_;
    }
    // The latest event while it is among the kept ones, else null.
    Event* latest() { return count_ && count_ == kept_.size() ? &kept_.back() : nullptr; }

    const std::vector<Event>& kept() const { return kept_; }
    uint64_t count() const { return count_; }

private:
    uint32_t limit_;
    std::vector<Event> kept_;
    uint64_t count_ = 0;
};

// Cache operations of one op code (synci as synci_op), over the whole run.
struct CacheOpSummary {
    uint64_t count = 0;
    uint32_t lowest = 0xFFFFFFFF, highest = 0;  // effective addresses
};

struct Records {
    explicit Records(uint32_t limit)
        : uart(limit), cache_ops(limit), cp0_writes(limit), flags(limit)
    {
    }

    EventLog<UartTransmit> uart;
    std::string uart_bytes;
    EventLog<CacheOpRecord> cache_ops;
    std::array<CacheOpSummary, synci_op + 1> cache_op_summary{};
    uint64_t sync = 0;
    uint64_t ehb = 0;
    uint64_t hazard_jumps = 0;
    EventLog<Cp0Write> cp0_writes;
    EventLog<Flag> flags;

    void transmit(const UartTransmit& t)
    {
        if (uart.keeps_next())
            uart_bytes.push_back(static_cast<char>(t.byte));
        uart.add(t);
    }
    void cache_op(uint32_t op, uint32_t addr, uint64_t insn)
    {
        cache_ops.add({op, addr, insn});
        CacheOpSummary& s = cache_op_summary[op];
        ++s.count;
        s.lowest = std::min(s.lowest, addr);
        s.highest = std::max(s.highest, addr);
    }
    // what() makes the flag's text, only when the flag is kept.
    template <class Text>
    void flag(uint64_t insn, uint32_t pc, Text&& what)
    {
        if (flags.keeps_next())
            flags.add({insn, pc, what()});
        else
            flags.add({});
    }
};

}  // namespace corvane::board

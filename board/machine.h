// The whole board model's state, shared by the interpreter (cpu.cpp), its
// slow paths (machine.cpp), the Board front end (board.cpp) and the report
// (report.cpp).
//
// Invariants: cpu.pc is the next instruction to execute and npc the one
// after it (npc != pc + 4 exactly when pc is a delay slot); npc belongs to
// npc_owner, and a pc changed from outside restarts with npc = pc + 4.
// insns counts executed instructions since reset and never goes back. A
// stop leaves the machine at an instruction boundary: a fault leaves pc at
// the instruction that did not execute.
#pragma once

#include "board/board.h"
#include "board/cache.h"
#include "board/cp0.h"
#include "board/memory.h"
#include "board/records.h"
#include "board/uart.h"

#include <optional>
#include <set>
#include <vector>

namespace corvane::board {

struct Machine {
    explicit Machine(const Config& config);

    const Config cfg;
    Records rec;
    CacheModel cache;
    Ram ram;
    Uart16550 uart;
    Bus bus;
    Cp0 cp0;

    Cpu cpu;
    uint32_t npc = 4;
    uint32_t npc_owner = 0;
    uint64_t insns = 0;
    uint32_t jpc = 0;  // the last taken branch or jump
    bool llbit = false;
    uint32_t min_sp = 0xFFFFFFFF;

    // Stops.
    bool halt_pending = false;  // a taken branch to itself; stop once its delay slot ran
    uint64_t halt_at = 0;
    bool call_active = false;  // call_return_address ends the run
    std::set<uint32_t> breakpoints;
    bool skip_breakpoint = false;  // resuming from a breakpoint at pc
    // Every change of fetch line takes enter_line (breakpoints, user mode).
    bool fetch_checks = false;
    std::optional<Fault> fault;
    std::optional<KernelEntry> kernel;

    // Instrumentation, off unless enabled.
    bool profile_on = false;
    uint32_t profile_lo = 0, profile_span = 0;
    std::vector<uint64_t> profile;
    struct Watch {
        StoreWatch summary;
        uint32_t phys_lo, phys_hi;
    };
    std::vector<Watch> watches;
    bool instrumented() const { return profile_on || !watches.empty(); }

    void profile_hit(uint32_t pc)
    {
        if (pc - profile_lo < profile_span)
            ++profile[(pc - profile_lo) >> 2];
    }
    void watch_store(uint32_t va, unsigned nbytes);

    // --- slow paths of the interpreter; each is entered with the
    // processor state saved (cpu.pc, npc, insns, jpc) ---
    // Instruction count reached `limit`: halts, the instruction limit,
    // interrupts. Sets the next limit.
    Stop events(uint64_t n, uint64_t& limit);
    // The fetch moved to a line the fast path does not take: stops that
    // come before a fetch, then translation and coherence. Sets the fetch
    // line (fline, fbase) and the instruction word.
    Stop enter_line(uint32_t pc, uint64_t n, uint32_t& fline, const uint8_t*& fbase,
                    uint32_t& insn);
    BusResult load_slow(uint32_t va, unsigned nbytes, uint32_t pc, uint64_t n, const char* op);
    std::string store_slow(uint32_t va, unsigned nbytes, uint32_t value, uint32_t pc, uint64_t n,
                           const char* op);
    std::string cache_op(uint32_t op, uint32_t va, uint32_t pc, uint64_t n);
    std::string synci(uint32_t va, uint32_t pc, uint64_t n);
    uint32_t mfc0(unsigned reg, unsigned sel, uint32_t pc, uint64_t n);
    void mtc0(unsigned reg, unsigned sel, uint32_t value, uint32_t pc, uint64_t n);
    // Records the fault at pc and returns Stop::fault.
    Stop fail(uint32_t pc, uint32_t insn, std::string what);

private:
    void enter_kernel(uint64_t n);
    // The device behind a kseg0/kseg1 address, or null and why not.
    Device* route(uint32_t va, const char* op, uint32_t& offset, std::string& why) const;
};

// Fetch-line value that matches no line the fast path may use, and the
// words fetched while it is set: a reserved instruction that sends the
// interpreter back to enter_line for the real fetch.
inline constexpr uint32_t no_fetch_line = 0xFFFFFFE0;
extern const uint8_t trap_line[CACHE_LINE_SIZE];

// Run until a stop (cpu.cpp).
Stop run_cpu(Machine& m);

}  // namespace corvane::board

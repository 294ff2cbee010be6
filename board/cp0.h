// Coprocessor 0 as far as the loader uses it: Status, Cause, Count,
// Compare and the first watch pair, with the writable bits of a MIPS32
// release 2 core without FPU (the MT7621's). A write changes only the
// writable bits; the others keep their reset value from Config. Count
// advances every Config::count_divider instructions and is computed from
// the instruction count, never stepped; the timer interrupt (Cause TI and
// IP7) becomes pending when Count steps onto Compare and stays pending
// until Compare is written.
#pragma once

#include "board/board.h"
#include "corvane/hw/mips32.h"

#include <cstdint>

namespace corvane::board {

// Writable bits (a 1004K-class core: no FPU, no coprocessor 2, no reverse
// endian, no 64-bit segments).
HW_CONST(ST0_RP, (1 << 27))
HW_CONST(ST0_MX, (1 << 24))
HW_CONST(ST0_TS, (1 << 21))
HW_CONST(ST0_SR, (1 << 20))
HW_CONST(ST0_NMI, (1 << 19))
HW_CONST(STATUS_WRITABLE, (ST0_CU0 | ST0_RP | ST0_MX | ST0_BEV | ST0_TS | ST0_SR | ST0_NMI |
                           ST0_IM | ST0_KSU | ST0_ERL | ST0_EXL | ST0_IE))
HW_CONST(CAUSE_DC, (1 << 27))
HW_CONST(CAUSE_IV, (1 << 23))
HW_CONST(CAUSE_WP, (1 << 22))
HW_CONST(CAUSE_IP_SW, (3 << 8))
HW_CONST(CAUSE_IP7, (1 << 15))
HW_CONST(CAUSE_TI, (1 << 30))
HW_CONST(CAUSE_IP, (0xff << 8))
HW_CONST(CAUSE_WRITABLE, (CAUSE_DC | CAUSE_IV | CAUSE_WP | CAUSE_IP_SW))
HW_CONST(WATCHHI_WRITABLE, ((1 << 30) | (0xff << 16) | (0x1ff << 3)))  // G, ASID, Mask
HW_CONST(WATCHHI_W1C, 7)  // I, R, W: written 1 to clear

class Cp0 {
public:
    static constexpr uint64_t never = ~0ull;

    void reset(const Config& cfg, uint64_t now);

    // false: a register or select the board does not model (reads 0).
    bool known(unsigned reg, unsigned sel) const;
    uint32_t read(unsigned reg, unsigned sel, uint64_t now) const;
    // Returns the value the register holds afterwards.
    uint32_t write(unsigned reg, unsigned sel, uint32_t value, uint64_t now);
    Cp0State state(uint64_t now) const;

    uint32_t status() const { return status_; }
    // Kernel mode: KSU 0, or EXL or ERL set.
    bool kernel_mode() const { return !(status_ & ST0_KSU) || (status_ & (ST0_EXL | ST0_ERL)); }
    // First instruction count (>= now) at which an enabled interrupt is
    // pending, or never.
    uint64_t interrupt_at(uint64_t now) const;

private:
    uint32_t count(uint64_t now) const;
    uint32_t cause(uint64_t now) const;
    bool timer_pending(uint64_t now) const { return ti_latched_ || now >= ti_at_; }
    void latch(uint64_t now) { ti_latched_ = timer_pending(now); }
    void rebase_count(uint32_t value, uint64_t now);

    uint32_t status_ = 0, cause_ = 0, compare_ = 0, watchlo_ = 0, watchhi_ = 0;
    uint32_t divider_ = 1;
    uint32_t count_base_ = 0;  // Count at count_insn_
    uint64_t count_insn_ = 0;
    bool ti_latched_ = false;
    uint64_t ti_at_ = never;  // when Count next steps onto Compare
};

}  // namespace corvane::board

#include "board/cp0.h"

namespace corvane::board {

void Cp0::reset(const Config& cfg, uint64_t now)
{
    status_ = cfg.status;
    cause_ = cfg.cause & ~(CAUSE_TI | CAUSE_IP7);
    ti_latched_ = cfg.cause & (CAUSE_TI | CAUSE_IP7);
    compare_ = cfg.compare;
    watchlo_ = cfg.watchlo;
    watchhi_ = cfg.watchhi;
    divider_ = cfg.count_divider;
    rebase_count(cfg.count, now);
}

uint32_t Cp0::count(uint64_t now) const
{
    if (divider_ == 0 || (cause_ & CAUSE_DC))
        return count_base_;
    return count_base_ + static_cast<uint32_t>((now - count_insn_) / divider_);
}

uint32_t Cp0::cause(uint64_t now) const
{
    return cause_ | (timer_pending(now) ? (CAUSE_TI | CAUSE_IP7) : 0);
}

// Count holds `value` from instruction `now` on; the timer next fires when
// Count steps onto Compare (a Compare equal to Count now fires a full wrap
// later).
void Cp0::rebase_count(uint32_t value, uint64_t now)
{
    count_base_ = value;
    count_insn_ = now;
    if (divider_ == 0 || (cause_ & CAUSE_DC)) {
        ti_at_ = never;
        return;
    }
    uint64_t steps = static_cast<uint32_t>(compare_ - count_base_);
    if (steps == 0)
        steps = 1ull << 32;
    ti_at_ = count_insn_ + steps * divider_;
}

bool Cp0::known(unsigned reg, unsigned sel) const
{
    if (sel != 0)
        return false;
    switch (reg) {
    case CP0_COUNT:
    case CP0_COMPARE:
    case CP0_STATUS:
    case CP0_CAUSE:
    case CP0_WATCHLO:
    case CP0_WATCHHI: return true;
    default: return false;
    }
}

uint32_t Cp0::read(unsigned reg, unsigned sel, uint64_t now) const
{
    if (sel != 0)
        return 0;
    switch (reg) {
    case CP0_COUNT: return count(now);
    case CP0_COMPARE: return compare_;
    case CP0_STATUS: return status_;
    case CP0_CAUSE: return cause(now);
    case CP0_WATCHLO: return watchlo_;
    case CP0_WATCHHI: return watchhi_;
    default: return 0;
    }
}

uint32_t Cp0::write(unsigned reg, unsigned sel, uint32_t value, uint64_t now)
{
    if (!known(reg, sel))
        return 0;
    switch (reg) {
    case CP0_COUNT:
        latch(now);
        rebase_count(value, now);
        break;
    case CP0_COMPARE: {
        // Keep Count's phase: re-base at the last step, not at now.
        const uint64_t steps =
            (divider_ == 0 || (cause_ & CAUSE_DC)) ? 0 : (now - count_insn_) / divider_;
        const uint32_t c = count(now);
        compare_ = value;
        ti_latched_ = false;
        rebase_count(c, count_insn_ + steps * divider_);
        break;
    }
    case CP0_STATUS: status_ = (status_ & ~STATUS_WRITABLE) | (value & STATUS_WRITABLE); break;
    case CP0_CAUSE: {
        latch(now);
        const uint32_t c = count(now);
        const uint32_t before = cause_;
        cause_ = (cause_ & ~CAUSE_WRITABLE) | (value & CAUSE_WRITABLE);
        if ((before ^ cause_) & CAUSE_DC)
            rebase_count(c, now);  // Count stops or starts
        break;
    }
    case CP0_WATCHLO: watchlo_ = value; break;
    case CP0_WATCHHI:
        watchhi_ = (watchhi_ & ~WATCHHI_WRITABLE) | (value & WATCHHI_WRITABLE);
        watchhi_ &= ~(value & WATCHHI_W1C);
        break;
    }
    return read(reg, sel, now);
}

Cp0State Cp0::state(uint64_t now) const
{
    return {status_, cause(now), count(now), compare_, watchlo_, watchhi_};
}

uint64_t Cp0::interrupt_at(uint64_t now) const
{
    if (!(status_ & ST0_IE) || (status_ & (ST0_EXL | ST0_ERL)))
        return never;
    const uint32_t mask = status_ & ST0_IM;
    if (cause(now) & CAUSE_IP & mask)
        return now;
    if ((mask & CAUSE_IP7) && !ti_latched_)
        return ti_at_ < now ? now : ti_at_;
    return never;
}

}  // namespace corvane::board

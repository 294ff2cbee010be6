// Primary data and instruction caches, modelled for coherence only. The
// data the program sees always lives in RAM; what the caches add is the
// state of every 32-byte RAM line, which decides whether an instruction
// fetch or an uncached access would see what the program stored:
//
//   d_dirty  stored to through kseg0 since the line's last write-back
//            (Hit_Writeback_Inv_D or Hit_Writeback_D): memory lacks the data
//   i_stale  stored to since the line's last Hit_Invalidate_I: the
//            instruction cache may hold an older copy (what it held before
//            is unknown, so this counts whether or not the board saw a fetch)
//   i_valid  fetched through kseg0 since the last Hit_Invalidate_I and not
//            stored to since: the instruction cache holds what memory holds
//
// Nothing is evicted by itself: a line stays dirty until written back and
// stale until invalidated. Uncached access (kseg1) reads and writes memory
// itself: an uncached instruction fetch or load is refused only when the
// line is dirty, and an uncached store too, since the line's write-back
// would lay older data over it. Clean copies in the data cache are not
// tracked, so a kseg0 load after a kseg1 store to the same line is not
// caught. The board's own writes (firmware load,
// Board::write_*) are coherent: their lines become clean, not stale and
// absent from the instruction cache.
#pragma once

#include "corvane/hw/mips32.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace corvane::board {

// Cache operations beyond the two the loader uses, named for messages.
HW_CONST(CACHE_OP_HIT_WRITEBACK, (6 << 2))
HW_CONST(Hit_Writeback_D, (CACHE_OP_HIT_WRITEBACK | CACHE_PRIMARY_D))
HW_CONST(Hit_Invalidate_D, (CACHE_OP_HIT_INVALIDATE | CACHE_PRIMARY_D))
const char* cache_op_name(uint32_t op);

HW_CONST(CACHE_LINE_SHIFT, 5)
static_assert((1u << CACHE_LINE_SHIFT) == CACHE_LINE_SIZE);

class CacheModel {
public:
    enum : uint8_t { d_dirty = 1, i_valid = 2, i_stale = 4 };
    // Every line a kseg0 store leaves behind; further stores change nothing.
    static constexpr uint8_t stored = d_dirty | i_stale;
    static constexpr uint32_t no_line = 0xFFFFFFFF;

    explicit CacheModel(uint32_t ram_size);
    ~CacheModel();
    CacheModel(const CacheModel&) = delete;
    CacheModel& operator=(const CacheModel&) = delete;

    // Line states, indexed by physical address >> CACHE_LINE_SHIFT. The
    // processor reads them directly on its hot paths.
    const uint8_t* states() const { return state_.data(); }
    uint8_t state(uint32_t line) const { return state_[line]; }

    // The line the processor currently fetches from without looking at its
    // state again; a change to that line must make it look again.
    void set_fetch_line(uint32_t line) { fetch_line_ = line; }

    // A store through kseg0 to a line whose state is not yet `stored` (the
    // processor skips the call for those). Returns true when the store
    // changed the state of the fetch line.
    bool cached_store(uint32_t line, uint64_t insn, uint32_t pc);
    // Uncached accesses to RAM. A non-empty result is a coherence fault
    // and the access does not happen.
    std::string uncached_load(uint32_t line) const;
    std::string uncached_store(uint32_t line, uint64_t insn, uint32_t pc);
    // Instruction fetches. A cached fetch from an absent line fills it.
    std::string cached_fetch(uint32_t line);
    std::string uncached_fetch(uint32_t line) const;

    // Hit operations on the line of a physical address.
    void write_back(uint32_t line) { state_[line] &= ~d_dirty; }
    void invalidate_i(uint32_t line) { state_[line] &= ~(i_valid | i_stale); }
    bool dirty(uint32_t line) const { return state_[line] & d_dirty; }

    // The board wrote [phys, phys + len) into memory and all caches.
    void make_coherent(uint32_t phys, uint32_t len);

private:
    struct Stamp {
        uint64_t insn;
        uint32_t pc;
    };
    struct FreeStamps {
        void operator()(Stamp* p) const;
    };
    std::string dirty_text(uint32_t line) const;
    std::string stale_text(uint32_t line) const;

    std::vector<uint8_t> state_;
    // Per line, the first store since the last write-back and since the
    // last instruction-cache invalidation. Zero pages until a line is
    // first stored to, so the tables cost only what the program touches.
    std::unique_ptr<Stamp[], FreeStamps> dirty_since_, stale_since_;
    uint32_t fetch_line_ = no_line;
};

}  // namespace corvane::board

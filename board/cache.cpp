#include "board/cache.h"

#include "board/board.h"
#include "board/strf.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace corvane::board {

const char* cache_op_name(uint32_t op)
{
    switch (op) {
    case 0x00: return "Index_Invalidate_I";
    case 0x01: return "Index_Writeback_Inv_D";
    case 0x03: return "Index_Writeback_Inv_S";
    case 0x04: return "Index_Load_Tag_I";
    case 0x05: return "Index_Load_Tag_D";
    case 0x07: return "Index_Load_Tag_S";
    case 0x08: return "Index_Store_Tag_I";
    case 0x09: return "Index_Store_Tag_D";
    case 0x0B: return "Index_Store_Tag_S";
    case 0x0C: return "Index_Store_Data_I";
    case 0x0D: return "Index_Store_Data_D";
    case Hit_Invalidate_I: return "Hit_Invalidate_I";
    case Hit_Invalidate_D: return "Hit_Invalidate_D";
    case 0x13: return "Hit_Invalidate_S";
    case 0x14: return "Fill_I";
    case Hit_Writeback_Inv_D: return "Hit_Writeback_Inv_D";
    case 0x17: return "Hit_Writeback_Inv_S";
    case Hit_Writeback_D: return "Hit_Writeback_D";
    case 0x1B: return "Hit_Writeback_S";
    case 0x1C: return "Fetch_Lock_I";
    case 0x1D: return "Fetch_Lock_D";
    case synci_op: return "synci";
    default: return "unnamed";
    }
}

// The tables come from calloc, so they must go back through free; the default delete[] would be
// undefined behaviour.
void CacheModel::FreeStamps::operator()(Stamp* p) const { std::free(p); }

CacheModel::CacheModel(uint32_t ram_size)
    : state_(ram_size >> CACHE_LINE_SHIFT, 0),
      dirty_since_(static_cast<Stamp*>(std::calloc(ram_size >> CACHE_LINE_SHIFT, sizeof(Stamp)))),
      stale_since_(static_cast<Stamp*>(std::calloc(ram_size >> CACHE_LINE_SHIFT, sizeof(Stamp))))
{
    if (!dirty_since_ || !stale_since_)
        throw std::bad_alloc();
}

CacheModel::~CacheModel() = default;

static uint32_t line_address(uint32_t line) { return KSEG0_BASE + (line << CACHE_LINE_SHIFT); }

std::string CacheModel::dirty_text(uint32_t line) const
{
    const Stamp& s = dirty_since_[line];
    return strf("line 0x%08x was stored to at insn %llu (pc 0x%08x) and not written back "
                "from the data cache (Hit_Writeback_Inv_D missing)",
                line_address(line), static_cast<unsigned long long>(s.insn), s.pc);
}

std::string CacheModel::stale_text(uint32_t line) const
{
    const Stamp& s = stale_since_[line];
    return strf("line 0x%08x was stored to at insn %llu (pc 0x%08x) and not invalidated in the "
                "instruction cache since (Hit_Invalidate_I missing)",
                line_address(line), static_cast<unsigned long long>(s.insn), s.pc);
}

bool CacheModel::cached_store(uint32_t line, uint64_t insn, uint32_t pc)
{
    uint8_t& s = state_[line];
    const uint8_t before = s;
    if (!(s & d_dirty))
        dirty_since_[line] = {insn, pc};
    if (!(s & i_stale))
        stale_since_[line] = {insn, pc};
    s = stored;
    return line == fetch_line_ && s != before;
}

std::string CacheModel::uncached_load(uint32_t line) const
{
    if (!(state_[line] & d_dirty))
        return {};
    return "coherence: the uncached load reads memory that lacks the stored data: " +
           dirty_text(line);
}

std::string CacheModel::uncached_store(uint32_t line, uint64_t insn, uint32_t pc)
{
    uint8_t& s = state_[line];
    if (s & d_dirty)
        return "coherence: the uncached store goes under a dirty data-cache line whose "
               "write-back would overwrite it: " +
               dirty_text(line);
    if (!(s & i_stale))
        stale_since_[line] = {insn, pc};
    s = i_stale;
    return {};
}

std::string CacheModel::cached_fetch(uint32_t line)
{
    uint8_t& s = state_[line];
    if (s & i_stale) {
        std::string what =
            "coherence: the instruction cache may hold an older copy: " + stale_text(line);
        if (s & d_dirty)
            what += "; also " + dirty_text(line);
        return what;
    }
    if (s & i_valid)
        return {};
    if (s & d_dirty)
        return "coherence: the instruction cache fills from memory that lacks the stored data: " +
               dirty_text(line);
    s |= i_valid;
    return {};
}

std::string CacheModel::uncached_fetch(uint32_t line) const
{
    if (!(state_[line] & d_dirty))
        return {};
    return "coherence: the uncached fetch reads memory that lacks the stored data: " +
           dirty_text(line);
}

void CacheModel::make_coherent(uint32_t phys, uint32_t len)
{
    if (len == 0)
        return;
    const uint32_t first = phys >> CACHE_LINE_SHIFT;
    const uint32_t last = (phys + len - 1) >> CACHE_LINE_SHIFT;
    std::fill(state_.begin() + first, state_.begin() + last + 1, 0);
}

}  // namespace corvane::board

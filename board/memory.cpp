#include "board/memory.h"

#include "board/strf.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace corvane::board {

std::string mapped_segment_text(uint32_t va)
{
    const char* seg = va < KSEG0_BASE ? "kuseg" : va < 0xE0000000u ? "kseg2" : "kseg3";
    return strf("0x%08x lies in %s, which is mapped through the TLB; the board has none "
                "(only kseg0 and kseg1 reach memory)",
                va, seg);
}

namespace {

// RAM starts as the pattern without writing every page: one chunk of
// pattern words in a memory file, mapped private (copy on write) over the
// whole RAM again and again. Only the pages the program or the firmware
// touch cost anything, so a board is cheap to make.
constexpr uint32_t pattern_chunk = 1u << 20;

uint8_t* map_pattern(uint32_t size, uint32_t pattern)
{
    if (size % pattern_chunk)
        return nullptr;
    const int fd = memfd_create("corvane-ram", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::vector<uint32_t> chunk(pattern_chunk / 4, pattern);
    uint8_t* base = nullptr;
    if (pwrite(fd, chunk.data(), pattern_chunk, 0) == static_cast<ssize_t>(pattern_chunk)) {
        void* p =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p != MAP_FAILED) {
            base = static_cast<uint8_t*>(p);
            for (uint32_t off = 0; off < size && base; off += pattern_chunk)
                if (mmap(base + off, pattern_chunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED,
                         fd, 0) == MAP_FAILED) {
                    munmap(base, size);
                    base = nullptr;
                }
        }
    }
    close(fd);
    return base;
}

}  // namespace

Ram::Ram(uint32_t size, uint32_t pattern, CacheModel& cache) : size_(size), cache_(cache)
{
    mem_ = map_pattern(size, pattern);
    if (mem_)
        return;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    mem_ = static_cast<uint8_t*>(p);
    std::fill_n(reinterpret_cast<uint32_t*>(mem_), size / 4, pattern);
}

Ram::~Ram() { munmap(mem_, size_); }

BusResult Ram::load(uint32_t offset, unsigned nbytes, const AccessContext& ctx)
{
    BusResult r;
    if (!ctx.cached) {
        r.fault = cache_.uncached_load(offset >> CACHE_LINE_SHIFT);
        if (!r.ok())
            return r;
    }
    std::memcpy(&r.value, mem_ + offset, nbytes);
    return r;
}

BusResult Ram::store(uint32_t offset, unsigned nbytes, uint32_t value, const AccessContext& ctx)
{
    BusResult r;
    const uint32_t line = offset >> CACHE_LINE_SHIFT;
    if (ctx.cached)
        cache_.cached_store(line, ctx.insn, ctx.pc);
    else
        r.fault = cache_.uncached_store(line, ctx.insn, ctx.pc);
    if (r.ok())
        std::memcpy(mem_ + offset, &value, nbytes);
    return r;
}

// A length of 0 touches nothing: src and dst may then be null.
void Ram::write(uint32_t phys, const void* src, uint32_t len)
{
    if (len)
        std::memcpy(mem_ + phys, src, len);
    cache_.make_coherent(phys, len);
}

void Ram::zero(uint32_t phys, uint32_t len)
{
    std::memset(mem_ + phys, 0, len);
    cache_.make_coherent(phys, len);
}

void Ram::read(uint32_t phys, void* dst, uint32_t len) const
{
    if (len)
        std::memcpy(dst, mem_ + phys, len);
}

void Bus::map(uint32_t base, uint32_t size, Device* dev) { windows_.push_back({base, size, dev}); }

}  // namespace corvane::board

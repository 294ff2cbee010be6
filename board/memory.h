// RAM and the way addresses reach it: the unmapped segments kseg0 (cached)
// and kseg1 (uncached) both lead to the first 512 MiB of physical space,
// where the bus routes an access to RAM at physical 0 or to the serial
// port. kuseg, kseg2 and kseg3 are mapped through a TLB that the board
// does not have (the loader sets up none): any access there is a fault.
#pragma once

#include "board/cache.h"
#include "board/device.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::board {

static_assert(std::endian::native == std::endian::little,
              "the board keeps target words in host order");

inline bool unmapped_kernel(uint32_t va) { return va - KSEG0_BASE < 2 * KSEG_SIZE; }
inline bool cached_segment(uint32_t va) { return va - KSEG0_BASE < KSEG_SIZE; }
inline uint32_t physical(uint32_t va) { return va & (KSEG_SIZE - 1); }
// Why an address outside kseg0/kseg1 cannot be reached.
std::string mapped_segment_text(uint32_t va);

// RAM from physical 0, every word holding the power-on pattern at first.
class Ram final : public Device {
public:
    Ram(uint32_t size, uint32_t pattern, CacheModel& cache);
    ~Ram() override;
    Ram(const Ram&) = delete;
    Ram& operator=(const Ram&) = delete;

    uint8_t* data() const { return mem_; }
    uint32_t size() const { return size_; }

    BusResult load(uint32_t offset, unsigned nbytes, const AccessContext& ctx) override;
    BusResult store(uint32_t offset, unsigned nbytes, uint32_t value,
                    const AccessContext& ctx) override;

    // The board's own access, into memory and every cache (coherent).
    void write(uint32_t phys, const void* src, uint32_t len);
    void zero(uint32_t phys, uint32_t len);
    void read(uint32_t phys, void* dst, uint32_t len) const;
    bool contains(uint32_t phys, uint32_t len) const
    {
        return phys <= size_ && len <= size_ - phys;
    }

private:
    uint8_t* mem_;
    uint32_t size_;
    CacheModel& cache_;
};

// Routes physical addresses to devices by window.
class Bus {
public:
    void map(uint32_t base, uint32_t size, Device* dev);
    Device* route(uint32_t phys, uint32_t& offset) const
    {
        for (const Window& w : windows_)
            if (phys - w.base < w.size) {
                offset = phys - w.base;
                return w.dev;
            }
        return nullptr;
    }

private:
    struct Window {
        uint32_t base, size;
        Device* dev;
    };
    std::vector<Window> windows_;
};

}  // namespace corvane::board

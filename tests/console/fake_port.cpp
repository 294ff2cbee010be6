#include "tests/console/fake_port.h"

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>

#include "corvane/hw/uart16550.h"
#include "corvane/loader_halt.h"

namespace corvane::test {

FakePort fake_port;

void FakePort::reset(uint32_t busy_after, uint32_t busy_start, bool stuck_clear)
{
    busy_after_store = busy_after;
    busy_at_start = busy_start;
    stuck = stuck_clear;
    stores.clear();
    stray.clear();
    polls_since_store = 0;
    busy_left = busy_start;
}

std::vector<PortStore> FakePort::transmits() const
{
    std::vector<PortStore> out = stores;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].polls_after = i + 1 < out.size() ? out[i + 1].polls_before : polls_since_store;
    }
    return out;
}

std::vector<uint32_t> FakePort::words() const
{
    std::vector<uint32_t> out;
    for (const PortStore& s : stores)
        out.push_back(s.word);
    return out;
}

std::string FakePort::line() const
{
    std::string out;
    for (const PortStore& s : stores)
        out.push_back(static_cast<char>(s.word & 0xFF));
    return out;
}

}  // namespace corvane::test

using corvane::test::fake_port;
using corvane::test::FakePort;

extern "C" uint32_t uart_port_load(uint32_t reg)
{
    if (reg != UART_LSR) {
        fake_port.stray.push_back("load of register " + std::to_string(reg));
        return 0;
    }
    ++fake_port.polls_since_store;
    if (fake_port.stuck) {
        if (fake_port.polls_since_store > FakePort::poll_limit)
            throw corvane::test::PortStuck{};
        return UART_LSR_THRE;  // every other bit may be anything; bit 6 stays clear
    }
    if (fake_port.busy_left > 0) {
        --fake_port.busy_left;
        return UART_LSR_DR;
    }
    return UART_LSR_TEMT | UART_LSR_THRE;
}

extern "C" void uart_port_store(uint32_t reg, uint32_t word)
{
    if (reg != UART_THR) {
        fake_port.stray.push_back("store to register " + std::to_string(reg));
        return;
    }
    fake_port.stores.push_back({word, fake_port.polls_since_store, 0});
    fake_port.polls_since_store = 0;
    fake_port.busy_left = fake_port.busy_after_store;
}

extern "C" void loader_halt() { throw corvane::test::Halted{}; }

namespace corvane::test {

namespace {
constexpr size_t arena_size = 1 << 20;
char* arena = nullptr;
size_t arena_used = 0;

char* low_arena()
{
    if (arena != nullptr)
        return arena;
    // Any free place below 4 GiB; try a few hints.
    for (uintptr_t hint = 0x10000000; hint < 0xF0000000; hint += 0x10000000) {
        void* p = mmap(reinterpret_cast<void*>(hint), arena_size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (p != MAP_FAILED) {
            arena = static_cast<char*>(p);
            return arena;
        }
    }
    throw std::runtime_error("no free memory below 4 GiB for text arguments");
}
}  // namespace

uint32_t low_text(const std::string& text)
{
    char* base = low_arena();
    if (arena_used + text.size() + 1 > arena_size)
        throw std::runtime_error("low arena full");
    char* at = base + arena_used;
    std::memcpy(at, text.data(), text.size());
    at[text.size()] = '\0';
    arena_used += text.size() + 1;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
}

void reset_low_texts() { arena_used = 0; }

}  // namespace corvane::test

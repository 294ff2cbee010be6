// The machine's slow paths: events, fetch-line changes, bus accesses, cache
// operations and coprocessor 0, which the interpreter (cpu.cpp) leaves its
// hot loop for.
#include "board/machine.h"

#include "board/sha256.h"
#include "board/strf.h"
#include "corvane/hw/mt7621.h"

#include <algorithm>
#include <cstring>

namespace corvane::board {

namespace {

uint32_t checked_ram_size(const Config& cfg)
{
    if (cfg.ram_mib == 0 || cfg.ram_mib > max_ram_mib)
        throw std::invalid_argument(
            strf("RAM of %u MiB: the board takes 1 to %u MiB", cfg.ram_mib, max_ram_mib));
    return cfg.ram_mib << 20;
}

}  // namespace

Machine::Machine(const Config& config)
    : cfg(config), rec(config.record_limit), cache(checked_ram_size(config)),
      ram(checked_ram_size(config), config.ram_pattern, cache), uart(cfg, rec)
{
    bus.map(MT7621_RAM_PHYS, ram.size(), &ram);
    bus.map(MT7621_UART1_PHYS, UART_WINDOW_SIZE, &uart);
    cp0.reset(cfg, 0);
}

Stop Machine::fail(uint32_t pc, uint32_t insn, std::string what)
{
    if (npc != pc + 4)
        what += strf(" (in the delay slot of the branch at 0x%08x)", pc - 4);
    if (pc == firmware_reg_value(31))
        what += " (the boot firmware's return address: it is never re-entered)";
    fault = Fault{pc, insn, std::move(what)};
    return Stop::fault;
}

Stop Machine::events(uint64_t n, uint64_t& limit)
{
    if (halt_pending && n >= halt_at) {
        halt_pending = false;
        return Stop::halted;
    }
    if (n >= cfg.max_insns)
        return Stop::timeout;
    const uint64_t irq = cp0.interrupt_at(n);
    if (irq <= n) {
        const Cp0State s = cp0.state(n);
        return fail(cpu.pc, 0,
                    strf("interrupt pending with interrupts enabled (Status 0x%08x, Cause 0x%08x): "
                         "exceptions are not modelled",
                         s.status, s.cause));
    }
    fetch_checks = !breakpoints.empty() || !cp0.kernel_mode();
    limit = std::min({cfg.max_insns, irq, halt_pending ? halt_at : Cp0::never});
    return Stop::none;
}

void Machine::enter_kernel(uint64_t n)
{
    KernelEntry k;
    k.cpu = cpu;
    k.insns = n;
    k.from_pc = jpc;
    if (cfg.digest_len)
        k.digest = sha256_hex(ram.data() + physical(cfg.digest_addr), cfg.digest_len);
    k.cp0 = cp0.state(n);
    k.uart_idle = uart.idle(n);
    k.uart_transmits = rec.uart.count();
    kernel = std::move(k);
}

Stop Machine::enter_line(uint32_t pc, uint64_t n, uint32_t& fline, const uint8_t*& fbase,
                         uint32_t& insn)
{
    fline = no_fetch_line;
    fbase = trap_line;
    if (call_active && pc == call_return_address)
        return Stop::returned;
    if (!kernel && pc == cfg.kernel_entry && jpc >= cfg.kernel_armed_from) {
        enter_kernel(n);
        if (!cfg.run_kernel)
            return Stop::kernel_entered;
    }
    if (!breakpoints.empty()) {
        const bool skip = skip_breakpoint;
        skip_breakpoint = false;
        if (!skip && breakpoints.count(pc))
            return Stop::breakpoint;
    }
    if (!cp0.kernel_mode())
        return fail(
            pc, 0,
            strf("instruction fetch at 0x%08x outside kernel mode (Status 0x%08x: KSU not 0, EXL "
                 "and ERL clear): the fetch would raise an address error, and exceptions are not "
                 "modelled",
                 pc, cp0.status()));
    if (pc & 3)
        return fail(pc, 0, strf("unaligned instruction fetch at 0x%08x", pc));
    if (!unmapped_kernel(pc))
        return fail(pc, 0, "instruction fetch: " + mapped_segment_text(pc));
    const uint32_t phys = physical(pc);
    if (phys >= ram.size())
        return fail(
            pc, 0,
            strf("instruction fetch at 0x%08x: no RAM at physical 0x%08x (RAM ends at 0x%08x)%s",
                 pc, phys, ram.size(),
                 pc == call_return_address ? " (the board's call return address)" : ""));
    std::memcpy(&insn, ram.data() + phys, 4);
    const uint32_t line = phys >> CACHE_LINE_SHIFT;
    std::string f = cached_segment(pc) ? cache.cached_fetch(line) : cache.uncached_fetch(line);
    if (!f.empty())
        return fail(pc, insn, strf("instruction fetch at 0x%08x: ", pc) + std::move(f));
    cache.set_fetch_line(line);
    const uint32_t vline = pc & ~CACHE_LINE_MASK;
    const auto bp = breakpoints.lower_bound(vline);
    if (bp == breakpoints.end() || *bp - vline >= CACHE_LINE_SIZE) {
        fline = vline;
        fbase = ram.data() + (phys & ~CACHE_LINE_MASK);
    }  // else every fetch in this line comes back here for the breakpoint
    return Stop::none;
}

Device* Machine::route(uint32_t va, const char* op, uint32_t& offset, std::string& why) const
{
    Device* dev = unmapped_kernel(va) ? bus.route(physical(va), offset) : nullptr;
    if (!dev)
        why = strf("%s at 0x%08x: ", op, va) +
              (unmapped_kernel(va)
                   ? strf("nothing at physical 0x%08x (RAM ends at 0x%08x, the serial port takes "
                          "0x%08x to 0x%08x)",
                          physical(va), ram.size(), MT7621_UART1_PHYS,
                          MT7621_UART1_PHYS + UART_WINDOW_SIZE)
                   : mapped_segment_text(va));
    return dev;
}

BusResult Machine::load_slow(uint32_t va, unsigned nbytes, uint32_t pc, uint64_t n, const char* op)
{
    BusResult r;
    uint32_t off = 0;
    Device* dev = route(va, op, off, r.fault);
    if (!dev)
        return r;
    r = dev->load(off, nbytes, {n, pc, va, cached_segment(va), op});
    if (!r.ok())
        r.fault = strf("%s at 0x%08x: ", op, va) + r.fault;
    return r;
}

std::string Machine::store_slow(uint32_t va, unsigned nbytes, uint32_t value, uint32_t pc,
                                uint64_t n, const char* op)
{
    uint32_t off = 0;
    std::string why;
    Device* dev = route(va, op, off, why);
    if (!dev)
        return why;
    BusResult r = dev->store(off, nbytes, value, {n, pc, va, cached_segment(va), op});
    if (!r.ok())
        return strf("%s at 0x%08x: ", op, va) + r.fault;
    return {};
}

std::string Machine::cache_op(uint32_t op, uint32_t va, uint32_t pc, uint64_t n)
{
    rec.cache_op(op, va, n);
    const char* name = cache_op_name(op);
    if (!unmapped_kernel(va))
        return strf("cache 0x%02x (%s) at 0x%08x: ", op, name, va) + mapped_segment_text(va);
    const uint32_t phys = physical(va);
    const uint32_t line = phys >> CACHE_LINE_SHIFT;
    const bool in_ram = phys < ram.size();
    if (!in_ram) {
        rec.flag(n, pc, [&] {
            return strf("cache 0x%02x (%s) at 0x%08x: no RAM at physical 0x%08x, no effect", op,
                        name, va, phys);
        });
        return {};
    }
    switch (op) {
    case Hit_Writeback_Inv_D: cache.write_back(line); break;
    case Hit_Invalidate_I: cache.invalidate_i(line); break;
    case Hit_Writeback_D:
        rec.flag(n, pc, [&] {
            return strf(
                "cache 0x%02x (%s) at 0x%08x: written back (the line stays in the data cache)", op,
                name, va);
        });
        cache.write_back(line);
        break;
    case Hit_Invalidate_D:
        rec.flag(n, pc, [&] {
            return strf("cache 0x%02x (%s) at 0x%08x: %s", op, name, va,
                        cache.dirty(line)
                            ? "discards the line's stored data on the processor; the board "
                              "keeps the data and the line dirty"
                            : "the line is clean, no effect");
        });
        break;
    default:
        rec.flag(n, pc, [&] {
            return strf("cache 0x%02x (%s) at 0x%08x: not modelled, no effect", op, name, va);
        });
        break;
    }
    return {};
}

std::string Machine::synci(uint32_t va, uint32_t pc, uint64_t n)
{
    rec.cache_op(synci_op, va, n);
    if (!unmapped_kernel(va))
        return strf("synci at 0x%08x: ", va) + mapped_segment_text(va);
    const uint32_t phys = physical(va);
    if (phys >= ram.size()) {
        rec.flag(n, pc, [&] {
            return strf("synci at 0x%08x: no RAM at physical 0x%08x, no effect", va, phys);
        });
        return {};
    }
    cache.write_back(phys >> CACHE_LINE_SHIFT);
    cache.invalidate_i(phys >> CACHE_LINE_SHIFT);
    return {};
}

uint32_t Machine::mfc0(unsigned reg, unsigned sel, uint32_t pc, uint64_t n)
{
    if (!cp0.known(reg, sel))
        rec.flag(n, pc, [&] {
            return strf("mfc0 of CP0 register %u select %u: not modelled, reads 0", reg, sel);
        });
    return cp0.read(reg, sel, n);
}

void Machine::mtc0(unsigned reg, unsigned sel, uint32_t value, uint32_t pc, uint64_t n)
{
    const bool known = cp0.known(reg, sel);
    const uint32_t result = cp0.write(reg, sel, value, n);
    rec.cp0_writes.add({n, pc, reg, sel, value, result, known});
    if (!known)
        rec.flag(n, pc, [&] {
            return strf(
                "mtc0 0x%08x to CP0 register %u select %u: not modelled, the write is dropped",
                value, reg, sel);
        });
}

void Machine::watch_store(uint32_t va, unsigned nbytes)
{
    if (!unmapped_kernel(va))
        return;
    const uint32_t p = physical(va);
    for (Watch& w : watches) {
        if (p >= w.phys_hi || p + nbytes <= w.phys_lo)
            continue;
        StoreWatch& s = w.summary;
        ++s.count;
        const uint32_t first = std::max(p, w.phys_lo), last = std::min(p + nbytes, w.phys_hi) - 1;
        s.lowest = std::min(s.lowest, s.lo + (first - w.phys_lo));
        s.highest = std::max(s.highest, s.lo + (last - w.phys_lo));
    }
}

}  // namespace corvane::board

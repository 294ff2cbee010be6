// The board: the machine's slow paths (events, fetch-line changes, bus
// accesses, cache operations, coprocessor 0), the run loop around the
// interpreter with its stops, the boot firmware, calls into an image, the
// records and the JSON report.
#include "board/board.h"

#include "board/elf.h"
#include "board/machine.h"
#include "board/sha256.h"
#include "corvane/hw/mt7621.h"
#include "corvane/layout.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace corvane::board {

std::string strf(const char* fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int len = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (len < 0)
        return {};
    if (static_cast<size_t>(len) < sizeof buf)
        return std::string(buf, len);
    std::string out(len, '\0');
    va_start(ap, fmt);
    std::vsnprintf(out.data(), len + 1, fmt, ap);
    va_end(ap);
    return out;
}

const char* stop_name(Stop s)
{
    switch (s) {
    case Stop::none: return "none";
    case Stop::kernel_entered: return "kernel_entered";
    case Stop::halted: return "halted";
    case Stop::fault: return "fault";
    case Stop::timeout: return "timeout";
    case Stop::breakpoint: return "breakpoint";
    case Stop::returned: return "returned";
    }
    return "?";
}

namespace {

// The board's call stack: its top lies this far below the end of RAM.
constexpr uint32_t kCallStackGap = 256;
// Words the stack frame of a call holds above sp: the home area of a0-a3,
// then arguments 5 to 8.
constexpr uint32_t kCallFrame = 32;

uint32_t checked_ram_size(const Config& cfg)
{
    if (cfg.ram_mib == 0 || cfg.ram_mib > max_ram_mib)
        throw std::invalid_argument(
            strf("RAM of %u MiB: the board takes 1 to %u MiB", cfg.ram_mib, max_ram_mib));
    return cfg.ram_mib << 20;
}

const char* const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3",
                                   "t0",   "t1", "t2", "t3", "t4", "t5", "t6", "t7",
                                   "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7",
                                   "t8",   "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

}  // namespace

// ---------------------------------------------------------------- machine

Machine::Machine(const Config& config)
    : cfg(config), cache(checked_ram_size(config)),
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
    k.uart_transmits = rec.uart.size();
    kernel = std::move(k);
}

Stop Machine::enter_line(uint32_t pc, uint64_t n, uint32_t& fline, const uint8_t*& fbase,
                         uint32_t& insn)
{
    fline = no_fetch_line;
    fbase = trap_line;
    if (call_active && pc == call_return_address)
        return Stop::returned;
    if (!kernel && pc == load_address && jpc >= link_address) {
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
    rec.cache_ops.push_back({op, va, n});
    ++rec.cache_op_counts[op];
    const char* name = cache_op_name(op);
    if (!unmapped_kernel(va))
        return strf("cache 0x%02x (%s) at 0x%08x: ", op, name, va) + mapped_segment_text(va);
    const uint32_t phys = physical(va);
    const uint32_t line = phys >> CACHE_LINE_SHIFT;
    const bool in_ram = phys < ram.size();
    if (!in_ram) {
        rec.flag(n, pc,
                 strf("cache 0x%02x (%s) at 0x%08x: no RAM at physical 0x%08x, no effect", op, name,
                      va, phys));
        return {};
    }
    switch (op) {
    case Hit_Writeback_Inv_D: cache.write_back(line); break;
    case Hit_Invalidate_I: cache.invalidate_i(line); break;
    case Hit_Writeback_D:
        rec.flag(
            n, pc,
            strf("cache 0x%02x (%s) at 0x%08x: written back (the line stays in the data cache)", op,
                 name, va));
        cache.write_back(line);
        break;
    case Hit_Invalidate_D:
        rec.flag(n, pc,
                 strf("cache 0x%02x (%s) at 0x%08x: %s", op, name, va,
                      cache.dirty(line)
                          ? "discards the line's stored data on the processor; the board "
                            "keeps the data and the line dirty"
                          : "the line is clean, no effect"));
        break;
    default:
        rec.flag(n, pc, strf("cache 0x%02x (%s) at 0x%08x: not modelled, no effect", op, name, va));
        break;
    }
    return {};
}

std::string Machine::synci(uint32_t va, uint32_t pc, uint64_t n)
{
    rec.cache_ops.push_back({synci_op, va, n});
    ++rec.cache_op_counts[synci_op];
    if (!unmapped_kernel(va))
        return strf("synci at 0x%08x: ", va) + mapped_segment_text(va);
    const uint32_t phys = physical(va);
    if (phys >= ram.size()) {
        rec.flag(n, pc, strf("synci at 0x%08x: no RAM at physical 0x%08x, no effect", va, phys));
        return {};
    }
    cache.write_back(phys >> CACHE_LINE_SHIFT);
    cache.invalidate_i(phys >> CACHE_LINE_SHIFT);
    return {};
}

uint32_t Machine::mfc0(unsigned reg, unsigned sel, uint32_t pc, uint64_t n)
{
    if (!cp0.known(reg, sel))
        rec.flag(n, pc, strf("mfc0 of CP0 register %u select %u: not modelled, reads 0", reg, sel));
    return cp0.read(reg, sel, n);
}

void Machine::mtc0(unsigned reg, unsigned sel, uint32_t value, uint32_t pc, uint64_t n)
{
    const bool known = cp0.known(reg, sel);
    const uint32_t result = cp0.write(reg, sel, value, n);
    rec.cp0_writes.push_back({n, pc, reg, sel, value, result, known});
    if (!known)
        rec.flag(
            n, pc,
            strf("mtc0 0x%08x to CP0 register %u select %u: not modelled, the write is dropped",
                 value, reg, sel));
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

// ------------------------------------------------------------------ board

struct Board::Impl {
    explicit Impl(const Config& cfg) : m(cfg) {}
    Machine m;
    std::map<std::string, uint32_t> symbols;
    uint32_t entry = 0;
    bool loaded = false;
    Stop last_stop = Stop::none;
    uint32_t last_pc = 0;

    // Physical address of [va, va + len) in RAM through kseg0/kseg1, or
    // throws std::out_of_range.
    uint32_t ram_phys(uint32_t va, uint32_t len, const char* what) const
    {
        if (unmapped_kernel(va) && m.ram.contains(physical(va), len) &&
            (len == 0 || unmapped_kernel(va + len - 1)))
            return physical(va);
        throw std::out_of_range(
            strf("%s at 0x%08x (%u bytes): not RAM through kseg0/kseg1", what, va, len));
    }

    RunResult run()
    {
        if (m.cpu.pc != m.npc_owner)
            m.npc = m.cpu.pc + 4;
        m.fault.reset();
        m.halt_pending = false;
        // Resuming at the breakpoint that stopped the run executes it.
        m.skip_breakpoint = last_stop == Stop::breakpoint && m.cpu.pc == last_pc;
        const Stop s = run_cpu(m);
        m.npc_owner = m.cpu.pc;
        last_stop = s;
        last_pc = m.cpu.pc;
        RunResult r;
        r.stop = s;
        r.pc = m.cpu.pc;
        r.insns = m.insns;
        r.cpu = m.cpu;
        r.fault = m.fault;
        r.kernel = m.kernel;
        r.min_sp = m.min_sp;
        r.cp0 = m.cp0.state(m.insns);
        return r;
    }

    void place_segment(const std::string& path, uint32_t va, const ElfSegment& seg)
    {
        if (!unmapped_kernel(va) || !m.ram.contains(physical(va), seg.memsz) ||
            !unmapped_kernel(va + seg.memsz - 1))
            throw LoadError(
                strf("%s: segment at 0x%08x (0x%x bytes) lies outside RAM (kseg0/kseg1 up to "
                     "physical 0x%08x)",
                     path.c_str(), va, seg.memsz, m.ram.size()));
        m.ram.write(physical(va), seg.bytes.data(), static_cast<uint32_t>(seg.bytes.size()));
        if (seg.memsz > seg.bytes.size()) {
            const std::vector<uint8_t> zeros(seg.memsz - seg.bytes.size(), 0);
            m.ram.write(physical(va) + seg.bytes.size(), zeros.data(),
                        static_cast<uint32_t>(zeros.size()));
        }
    }
};

Board::Board(const Config& cfg) : impl_(std::make_unique<Impl>(cfg))
{
    if (cfg.digest_len)
        impl_->ram_phys(cfg.digest_addr, cfg.digest_len, "digest range");
}

Board::~Board() = default;

const Config& Board::config() const { return impl_->m.cfg; }

void Board::load_elf(const std::string& path)
{
    const ElfExecutable exe = read_executable(path);
    Machine& m = impl_->m;
    if (!unmapped_kernel(exe.entry) || physical(exe.entry) >= m.ram.size())
        throw LoadError(strf("%s: entry 0x%08x is not in RAM", path.c_str(), exe.entry));
    for (const ElfSegment& seg : exe.segments)
        impl_->place_segment(path, seg.vaddr, seg);
    impl_->entry = exe.entry;
    impl_->loaded = true;
}

void Board::load_elf_at(const std::string& path, uint32_t addr)
{
    const ElfExecutable exe = read_executable(path);
    if (exe.segments.size() != 1)
        throw LoadError(
            strf("%s: %zu loadable segments; a load at a given address takes exactly one",
                 path.c_str(), exe.segments.size()));
    impl_->place_segment(path, addr, exe.segments[0]);
    impl_->entry = addr;
    impl_->loaded = true;
}

void Board::load_symbols(const std::string& path)
{
    for (auto& [name, value] : read_symbols(path))
        impl_->symbols[name] = value;
}

uint32_t Board::symbol(const std::string& name) const
{
    auto it = impl_->symbols.find(name);
    if (it == impl_->symbols.end())
        throw std::out_of_range("no symbol " + name);
    return it->second;
}

uint32_t Board::entry() const { return impl_->entry; }

RunResult Board::boot()
{
    if (!impl_->loaded)
        throw std::logic_error("boot: no executable loaded");
    Machine& m = impl_->m;
    for (unsigned r = 1; r < 32; ++r)
        m.cpu.gpr[r] = firmware_reg_value(r);
    m.cpu.gpr[0] = 0;
    for (unsigned i = 0; i < 4; ++i)
        m.cpu.gpr[4 + i] = m.cfg.args[i];
    m.cpu.hi = firmware_reg_value(32);
    m.cpu.lo = firmware_reg_value(33);
    m.cp0.reset(m.cfg, m.insns);
    m.cpu.pc = impl_->entry;
    m.npc = impl_->entry + 4;
    m.npc_owner = m.cpu.pc;
    m.jpc = 0;
    m.llbit = false;
    m.call_active = false;
    m.min_sp = 0xFFFFFFFF;
    impl_->last_stop = Stop::none;
    return impl_->run();
}

RunResult Board::resume() { return impl_->run(); }

void Board::set_breakpoint(uint32_t addr)
{
    impl_->m.breakpoints.insert(addr);
    impl_->m.fetch_checks = true;
}

void Board::clear_breakpoints() { impl_->m.breakpoints.clear(); }

RunResult Board::call(uint32_t addr, std::initializer_list<uint32_t> args)
{
    if (args.size() > 8)
        throw std::invalid_argument("call: at most eight argument words");
    Machine& m = impl_->m;
    const uint32_t sp = KSEG0_BASE + m.ram.size() - kCallStackGap - kCallFrame;
    unsigned i = 0;
    for (uint32_t v : args) {
        if (i < 4)
            m.cpu.gpr[4 + i] = v;
        else
            write32(sp + 16 + 4 * (i - 4), v);
        ++i;
    }
    m.cpu.gpr[29] = sp;
    m.cpu.gpr[31] = call_return_address;
    m.cpu.pc = addr;
    m.npc = addr + 4;
    m.npc_owner = addr;
    m.llbit = false;
    m.call_active = true;
    m.min_sp = 0xFFFFFFFF;
    impl_->last_stop = Stop::none;
    return impl_->run();
}

RunResult Board::call(const std::string& sym, std::initializer_list<uint32_t> args)
{
    return call(symbol(sym), args);
}

uint32_t Board::read32(uint32_t addr) const
{
    uint32_t v;
    impl_->m.ram.read(impl_->ram_phys(addr, 4, "read32"), &v, 4);
    return v;
}

uint8_t Board::read8(uint32_t addr) const
{
    uint8_t v;
    impl_->m.ram.read(impl_->ram_phys(addr, 1, "read8"), &v, 1);
    return v;
}

void Board::write32(uint32_t addr, uint32_t value)
{
    impl_->m.ram.write(impl_->ram_phys(addr, 4, "write32"), &value, 4);
}

void Board::write8(uint32_t addr, uint8_t value)
{
    impl_->m.ram.write(impl_->ram_phys(addr, 1, "write8"), &value, 1);
}

std::vector<uint8_t> Board::read_bytes(uint32_t addr, uint32_t len) const
{
    std::vector<uint8_t> out(len);
    impl_->m.ram.read(impl_->ram_phys(addr, len, "read_bytes"), out.data(), len);
    return out;
}

void Board::write_bytes(uint32_t addr, const void* data, uint32_t len)
{
    impl_->m.ram.write(impl_->ram_phys(addr, len, "write_bytes"), data, len);
}

Cpu& Board::cpu() { return impl_->m.cpu; }

uint32_t Board::cp0(unsigned reg, unsigned sel) const
{
    return impl_->m.cp0.read(reg, sel, impl_->m.insns);
}

const std::vector<UartTransmit>& Board::uart_transmits() const { return impl_->m.rec.uart; }
std::string Board::uart_bytes() const { return impl_->m.rec.uart_bytes; }
const std::vector<CacheOpRecord>& Board::cache_ops() const { return impl_->m.rec.cache_ops; }
uint64_t Board::sync_count() const { return impl_->m.rec.sync; }
uint64_t Board::ehb_count() const { return impl_->m.rec.ehb; }
const std::vector<Flag>& Board::flags() const { return impl_->m.rec.flags; }
uint64_t Board::flag_count() const { return impl_->m.rec.flag_count; }
const std::vector<Cp0Write>& Board::cp0_writes() const { return impl_->m.rec.cp0_writes; }
uint64_t Board::hazard_jump_count() const { return impl_->m.rec.hazard_jumps; }
uint64_t Board::insns() const { return impl_->m.insns; }

size_t Board::add_store_watch(uint32_t lo, uint32_t hi)
{
    if (hi <= lo || !unmapped_kernel(lo) || !unmapped_kernel(hi - 1) ||
        cached_segment(lo) != cached_segment(hi - 1))
        throw std::invalid_argument(
            strf("store watch [0x%08x, 0x%08x): not a range in kseg0 or kseg1", lo, hi));
    Machine::Watch w;
    w.summary.lo = lo;
    w.summary.hi = hi;
    w.phys_lo = physical(lo);
    w.phys_hi = w.phys_lo + (hi - lo);
    impl_->m.watches.push_back(w);
    return impl_->m.watches.size() - 1;
}

const StoreWatch& Board::store_watch(size_t index) const
{
    return impl_->m.watches.at(index).summary;
}

void Board::enable_profile(uint32_t lo, uint32_t hi)
{
    if (hi <= lo)
        throw std::invalid_argument("enable_profile: empty range");
    Machine& m = impl_->m;
    m.profile_on = true;
    m.profile_lo = lo;
    m.profile_span = hi - lo;
    m.profile.assign((hi - lo + 3) / 4, 0);
}

const std::vector<uint64_t>& Board::profile() const { return impl_->m.profile; }

// ----------------------------------------------------------------- report

namespace {

std::string json_string(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // Bytes beyond ASCII stand for the code point of the same
            // value, so the text stays valid JSON and loses nothing.
            if (c < 0x20 || c >= 0x7F)
                out += strf("\\u%04x", c);
            else
                out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string hex(uint32_t v) { return strf("\"0x%08x\"", v); }

std::string registers_json(const Cpu& c)
{
    std::string out = "{";
    for (unsigned i = 0; i < 32; ++i)
        out += strf("\"%s\": ", kRegNames[i]) + hex(c.gpr[i]) + ", ";
    return out + "\"hi\": " + hex(c.hi) + ", \"lo\": " + hex(c.lo) + ", \"pc\": " + hex(c.pc) + "}";
}

std::string cp0_json(const Cp0State& s)
{
    return "{\"status\": " + hex(s.status) + ", \"cause\": " + hex(s.cause) +
           ", \"count\": " + hex(s.count) + ", \"compare\": " + hex(s.compare) +
           ", \"watchlo\": " + hex(s.watchlo) + ", \"watchhi\": " + hex(s.watchhi) + "}";
}

}  // namespace

std::string Board::report_json(const RunResult& r) const
{
    const Machine& m = impl_->m;
    const Records& rec = m.rec;
    std::string j = "{\n";
    j += "  \"stop\": \"" + std::string(stop_name(r.stop)) + "\",\n";
    j += "  \"pc\": " + hex(r.pc) + ",\n";
    j += strf("  \"insns\": %llu,\n", static_cast<unsigned long long>(r.insns));
    j += "  \"registers\": " + registers_json(r.cpu) + ",\n";
    j += "  \"cp0\": " + cp0_json(r.cp0) + ",\n";
    j += "  \"min_sp\": " + hex(r.min_sp) + ",\n";
    if (r.fault)
        j += "  \"fault\": {\"pc\": " + hex(r.fault->pc) + ", \"insn\": " + hex(r.fault->insn) +
             ", \"what\": " + json_string(r.fault->what) + "},\n";
    else
        j += "  \"fault\": null,\n";
    if (r.kernel) {
        const KernelEntry& k = *r.kernel;
        j += "  \"kernel\": {\"pc\": " + hex(k.cpu.pc) + ", \"from_pc\": " + hex(k.from_pc) +
             strf(", \"insns\": %llu", static_cast<unsigned long long>(k.insns)) +
             ", \"t9\": " + hex(k.cpu.gpr[25]) + ", \"sp\": " + hex(k.cpu.gpr[29]) +
             ",\n    \"registers\": " + registers_json(k.cpu) +
             ",\n    \"cp0\": " + cp0_json(k.cp0) +
             strf(",\n    \"uart_idle\": %s, \"uart_transmits\": %zu",
                  k.uart_idle ? "true" : "false", k.uart_transmits) +
             ",\n    \"digest\": {\"addr\": " + hex(m.cfg.digest_addr) +
             strf(", \"len\": %u", m.cfg.digest_len) + ", \"sha256\": " + json_string(k.digest) +
             "}},\n";
    } else {
        j += "  \"kernel\": null,\n";
    }
    std::string hexbytes;
    for (unsigned char c : rec.uart_bytes)
        hexbytes += strf("%02x", c);
    j += strf("  \"uart\": {\"transmits\": %zu, \"text\": ", rec.uart.size()) +
         json_string(rec.uart_bytes) + ", \"hex\": \"" + hexbytes + "\"},\n";
    j += strf("  \"cache_ops\": {\"total\": %zu, \"by_op\": {", rec.cache_ops.size());
    std::array<uint32_t, synci_op + 1> lowest, highest{};
    lowest.fill(0xFFFFFFFF);
    for (const CacheOpRecord& c : rec.cache_ops) {
        lowest[c.op] = std::min(lowest[c.op], c.addr);
        highest[c.op] = std::max(highest[c.op], c.addr);
    }
    bool first = true;
    for (uint32_t op = 0; op < rec.cache_op_counts.size(); ++op) {
        if (!rec.cache_op_counts[op])
            continue;
        j += strf("%s\"0x%02x\": {\"name\": \"%s\", \"count\": %llu, \"lowest\": ",
                  first ? "" : ", ", op, cache_op_name(op),
                  static_cast<unsigned long long>(rec.cache_op_counts[op])) +
             hex(lowest[op]) + ", \"highest\": " + hex(highest[op]) + "}";
        first = false;
    }
    j += "}},\n";
    j += strf("  \"sync\": %llu,\n  \"ehb\": %llu,\n  \"hazard_jumps\": %llu,\n",
              static_cast<unsigned long long>(rec.sync), static_cast<unsigned long long>(rec.ehb),
              static_cast<unsigned long long>(rec.hazard_jumps));
    // The first writes tell how the program set coprocessor 0 up; a
    // kernel that keeps writing is summarised by the count.
    constexpr size_t kListedWrites = 1000;
    j += strf("  \"cp0_writes\": {\"count\": %zu, \"list\": [", rec.cp0_writes.size());
    for (size_t i = 0; i < std::min(rec.cp0_writes.size(), kListedWrites); ++i) {
        const Cp0Write& w = rec.cp0_writes[i];
        j += strf("%s{\"insn\": %llu, \"pc\": ", i ? ", " : "",
                  static_cast<unsigned long long>(w.insn)) +
             hex(w.pc) + strf(", \"reg\": %u, \"sel\": %u, \"written\": ", w.reg, w.sel) +
             hex(w.written) + ", \"result\": " + hex(w.result) +
             (w.known ? "" : ", \"known\": false") + "}";
    }
    j += "]},\n";
    j += strf("  \"flags\": {\"count\": %llu, \"list\": [",
              static_cast<unsigned long long>(rec.flag_count));
    for (size_t i = 0; i < rec.flags.size(); ++i)
        j += strf("%s\n    {\"insn\": %llu, \"pc\": ", i ? "," : "",
                  static_cast<unsigned long long>(rec.flags[i].insn)) +
             hex(rec.flags[i].pc) + ", \"what\": " + json_string(rec.flags[i].what) + "}";
    j += "]}\n}\n";
    return j;
}

}  // namespace corvane::board

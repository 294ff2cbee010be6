// The board front end: the run loop around the interpreter with its stops,
// the boot firmware, calls into an image, direct access and the records.
#include "board/board.h"

#include "board/elf.h"
#include "board/machine.h"
#include "board/report.h"
#include "board/strf.h"
#include "host/exit_status.h"

#include <algorithm>

namespace corvane::board {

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
constexpr uint32_t call_stack_gap = 256;
// Words the stack frame of a call holds above sp: the home area of a0-a3,
// then arguments 5 to 8.
constexpr uint32_t call_frame_size = 32;

}  // namespace

struct Board::Impl {
    explicit Impl(const Config& cfg) : m(cfg) {}
    Machine m;
    std::map<std::string, uint32_t> symbols;
    uint32_t entry = 0;
    // boot() refuses to start until one of the load functions has set this.
    bool loaded = false;
    Stop last_stop = Stop::none;
    // Together with last_stop this tells run() whether it continues from the very breakpoint that
    // ended the previous run.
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

    // Loads the segments, each at its address or at `at` when given (the
    // one segment of load_elf_at): all checked first, then each byte of RAM
    // written once, so that the cost follows the RAM filled whatever the
    // headers say.
    void place_segments(const std::string& path, const ElfExecutable& exe,
                        std::optional<uint32_t> at = {})
    {
        struct Placed {
            uint32_t phys;
            const ElfSegment* seg;
        };
        std::vector<Placed> placed;
        for (const ElfSegment& seg : exe.segments) {
            const uint32_t va = at ? *at : seg.vaddr;
            if (!unmapped_kernel(va) || !m.ram.contains(physical(va), seg.memsz))
                throw LoadError(host::exit_data,
                                strf("%s: segment %u at 0x%08x (0x%x bytes) lies outside RAM "
                                     "(kseg0/kseg1 up to physical 0x%08x)",
                                     path.c_str(), seg.index, va, seg.memsz, m.ram.size()));
            placed.push_back({physical(va), &seg});
        }
        std::stable_sort(placed.begin(), placed.end(),
                         [](const Placed& a, const Placed& b) { return a.phys < b.phys; });
        for (size_t i = 1; i < placed.size(); ++i) {
            const Placed &lo = placed[i - 1], &hi = placed[i];
            if (hi.phys - lo.phys < lo.seg->memsz)
                throw LoadError(host::exit_data,
                                strf("%s: segments %u and %u overlap at physical 0x%08x: the "
                                     "board loads each byte of RAM from one segment",
                                     path.c_str(), std::min(lo.seg->index, hi.seg->index),
                                     std::max(lo.seg->index, hi.seg->index), hi.phys));
        }
        for (const Placed& p : placed) {
            m.ram.write(p.phys, exe.bytes(*p.seg), p.seg->filesz);
            m.ram.zero(p.phys + p.seg->filesz, p.seg->memsz - p.seg->filesz);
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
    Machine& m = impl_->m;
    const ElfExecutable exe = read_executable(path, m.ram.size() + size_t(max_headers_size));
    if (!unmapped_kernel(exe.entry) || physical(exe.entry) >= m.ram.size())
        throw LoadError(host::exit_data,
                        strf("%s: entry 0x%08x is not in RAM", path.c_str(), exe.entry));
    impl_->place_segments(path, exe);
    impl_->entry = exe.entry;
    impl_->loaded = true;
}

void Board::load_elf_at(const std::string& path, uint32_t addr)
{
    const ElfExecutable exe = read_executable(path, impl_->m.ram.size() + size_t(max_headers_size));
    if (exe.segments.size() != 1)
        throw LoadError(
            host::exit_data,
            strf("%s: %zu loadable segments; a load at a given address takes exactly one",
                 path.c_str(), exe.segments.size()));
    impl_->place_segments(path, exe, addr);
    impl_->entry = addr;
    impl_->loaded = true;
}

void Board::load_symbols(const std::string& path)
{
    for (auto& [name, value] : read_symbols(path, impl_->m.ram.size() + size_t(max_headers_size)))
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

// Unlike boot() and call(), this keeps min_sp, so the lowest stack pointer covers the stretch
// before the stop too.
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
    const uint32_t sp = KSEG0_BASE + m.ram.size() - call_stack_gap - call_frame_size;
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

// The reference is writable. Changing pc between runs is allowed, as run() notices the change and
// rebuilds npc.
Cpu& Board::cpu() { return impl_->m.cpu; }

uint32_t Board::cp0(unsigned reg, unsigned sel) const
{
    return impl_->m.cp0.read(reg, sel, impl_->m.insns);
}

const std::vector<UartTransmit>& Board::uart_transmits() const { return impl_->m.rec.uart.kept(); }
uint64_t Board::uart_transmit_count() const { return impl_->m.rec.uart.count(); }
std::string Board::uart_bytes() const { return impl_->m.rec.uart_bytes; }
const std::vector<CacheOpRecord>& Board::cache_ops() const { return impl_->m.rec.cache_ops.kept(); }
uint64_t Board::cache_op_count() const { return impl_->m.rec.cache_ops.count(); }
const std::vector<Flag>& Board::flags() const { return impl_->m.rec.flags.kept(); }
uint64_t Board::flag_count() const { return impl_->m.rec.flags.count(); }
const std::vector<Cp0Write>& Board::cp0_writes() const { return impl_->m.rec.cp0_writes.kept(); }
uint64_t Board::cp0_write_count() const { return impl_->m.rec.cp0_writes.count(); }
uint64_t Board::sync_count() const { return impl_->m.rec.sync; }
uint64_t Board::ehb_count() const { return impl_->m.rec.ehb; }
uint64_t Board::hazard_jump_count() const { return impl_->m.rec.hazard_jumps; }
int Board::echo_error() const { return impl_->m.uart.echo_error(); }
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

std::string Board::report_json(const RunResult& r) const { return report_json_text(impl_->m, r); }

}  // namespace corvane::board

// The MT7621 board model: one MIPS32r2 little-endian core with strict
// primary caches, coprocessor 0, RAM and the first 16550 serial port, plus
// the boot firmware's ELF load and go. It models what the loader can
// observe and nothing more; anything outside that is a fault or a flag.
#pragma once

#include "host/tool_error.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::board {

// Reset and firmware values, in one place.
struct Config {
    uint32_t ram_mib = 256;             // RAM at physical 0
    uint32_t ram_pattern = 0x5EEDF00D;  // every RAM word at power-on
    uint32_t status = 0x00400004;       // CP0 Status at entry (BEV, ERL)
    std::array<uint32_t, 4> args = {0x0A0A0A0A, 0x1B1B1B1B, 0x2C2C2C2C, 0x3D3D3D3D};
    uint64_t max_insns = 4'000'000'000ull;  // then the run ends as timeout
    uint32_t uart_busy_insns = 20;          // LSR THRE/TEMT clear after a transmit
    uint32_t count_divider = 2;             // Count advances every N instructions
    bool run_kernel = false;                // keep running after kernel entry
    // The kernel counts as entered when the program first reaches
    // kernel_entry by a branch or jump at or above kernel_armed_from: the
    // firmware's own entry into a load at kernel_entry does not count.
    uint32_t kernel_entry = 0x80001000;
    uint32_t kernel_armed_from = 0x82000000;
    // Range hashed (SHA-256) at kernel entry; length 0 hashes nothing.
    uint32_t digest_addr = 0x80001000;
    uint32_t digest_len = 0;
    bool echo_uart = false;  // write every transmitted byte to stdout
    // Events of each kind (serial transmits, cache operations, CP0 writes,
    // flags) that the records keep: the first record_limit of them. The
    // counts stay exact, so memory stays flat however long a run goes on.
    uint32_t record_limit = 100000;
    // Coprocessor-0 values the firmware leaves besides Status. Bits that are
    // read-only in a register keep these values whatever the program writes.
    uint32_t cause = 0;
    uint32_t count = 0;
    uint32_t compare = 0;
    uint32_t watchlo = 0;
    uint32_t watchhi = 0;
};

// Largest RAM the board takes: RAM must stay below the serial port's
// physical window at 0x1E000C00 and the rest of the SoC's registers.
inline constexpr uint32_t max_ram_mib = 448;

// What an executable may hold besides the bytes it loads: program and
// section headers (up to 65535 of each, 2 and 2.5 MiB), symbols and the
// padding that aligns segments in the file.
inline constexpr uint32_t max_headers_size = 16u << 20;

// Return address that call() leaves in ra: in kseg0 but never RAM, so the
// run loop recognises it before any fetch.
inline constexpr uint32_t call_return_address = 0x9FFFFF00;

// CacheOpRecord::op of a synci instruction (it is no cache op, but has the
// effect of Hit_Writeback_Inv_D followed by Hit_Invalidate_I on its line).
inline constexpr uint32_t synci_op = 0x20;

// Value the firmware leaves in general register r (other than zero, a0-a3, sp
// is also set from this pattern): recognisable in dumps.
constexpr uint32_t firmware_reg_value(unsigned r) { return 0xF1F1F100u | r; }

struct Cpu {
    std::array<uint32_t, 32> gpr{};
    uint32_t pc = 0;
    uint32_t hi = 0, lo = 0;
};

enum class Stop {
    none,            // not run yet
    kernel_entered,  // reached Config::kernel_entry from Config::kernel_armed_from or above
    halted,          // a taken branch or jump to its own address
    fault,           // see Fault
    timeout,         // max_insns reached
    breakpoint,      // reached an address given to set_breakpoint
    returned,        // a call() came back to its return address
};
const char* stop_name(Stop);

struct Fault {
    uint32_t pc = 0;
    uint32_t insn = 0;
    std::string what;  // e.g. "unaligned lw at 0x82000001", "coherence: ..."
};

// The coprocessor-0 registers the board models, as the program reads them.
struct Cp0State {
    uint32_t status = 0, cause = 0, count = 0, compare = 0, watchlo = 0, watchhi = 0;
};

// Register set and a digest captured when control first reaches the kernel.
struct KernelEntry {
    Cpu cpu;
    uint64_t insns = 0;
    uint32_t from_pc = 0;         // address of the jump that entered it
    std::string digest;           // hex SHA-256 of [digest_addr, digest_addr + digest_len)
    Cp0State cp0;                 // coprocessor 0 at the kernel's first instruction
    bool uart_idle = false;       // the transmitter was empty (LSR TEMT set)
    uint64_t uart_transmits = 0;  // transmits before the kernel's first instruction
};

struct RunResult {
    Stop stop = Stop::none;
    uint32_t pc = 0;     // PC where the run stopped
    uint64_t insns = 0;  // instructions executed since reset
    Cpu cpu;             // registers when the run stopped
    std::optional<Fault> fault;
    std::optional<KernelEntry> kernel;
    // Lowest byte address that a load or store with base register sp
    // accessed since boot() or call() began the run: the stack's depth.
    uint32_t min_sp = 0xFFFFFFFF;
    Cp0State cp0;  // coprocessor 0 when the run stopped
};

// Serial port record: every store to the transmit holding register.
struct UartTransmit {
    uint32_t word = 0;          // the 32-bit word stored
    uint8_t byte = 0;           // what reaches the line: its low 8 bits
    uint32_t polls_before = 0;  // LSR loads since the previous transmit
    uint32_t polls_after = 0;   // LSR loads until the next transmit (or the end)
    uint64_t insn = 0;          // instruction count at the store
    uint32_t pc = 0;            // the storing instruction
    bool ready_before = false;  // the last LSR load before the store (since the
                                // previous transmit) found TEMT set
    bool ready_after = false;   // an LSR load after the store found TEMT set
};

struct CacheOpRecord {
    uint32_t op = 0;    // 5-bit op field of the cache instruction
    uint32_t addr = 0;  // effective address
    uint64_t insn = 0;
};

// An event the model records and flags but does not stop on: a cache op
// other than Hit_Writeback_Inv_D / Hit_Invalidate_I, a CP0 register the
// model does not know, a serial-port access of another width or register.
struct Flag {
    uint64_t insn = 0;
    uint32_t pc = 0;
    std::string what;
};

// One mtc0 (or di/ei): the value the program wrote and what the register
// holds afterwards (read-only bits keep their value).
struct Cp0Write {
    uint64_t insn = 0;
    uint32_t pc = 0;
    unsigned reg = 0, sel = 0;
    uint32_t written = 0;
    uint32_t result = 0;
    bool known = true;  // false: a register the board does not model (flagged)
};

// Summary of stores that fell into a watched range.
struct StoreWatch {
    uint32_t lo = 0, hi = 0;                    // watched [lo, hi), virtual kseg0/kseg1 address
    uint64_t count = 0;                         // stores (of any width) into the range
    uint32_t lowest = 0xFFFFFFFF, highest = 0;  // lowest and highest byte address stored
};

// A file the board cannot load, with the status of the shared convention:
// host::exit_no_input when it cannot be read, host::exit_data when its
// content is refused.
class LoadError : public host::ToolError {
    using host::ToolError::ToolError;
};

class Board {
public:
    explicit Board(const Config& cfg = {});
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    const Config& config() const;

    // --- boot firmware -------------------------------------------------
    // Load every PT_LOAD segment of an ELF32 LE MIPS executable at its
    // address (coherently: caches clean), each byte of RAM from one
    // segment: segments that overlap in RAM, or lie outside it, are
    // refused. Throws LoadError with a message naming the file and the
    // problem, before anything is loaded. A file larger than the RAM plus
    // max_headers_size is refused unread beyond that.
    void load_elf(const std::string& path);
    // Load the executable's one loadable segment at addr instead and enter there.
    void load_elf_at(const std::string& path, uint32_t addr);
    // Read the symbol table of a linked (unwrapped) ELF for symbol() and call().
    void load_symbols(const std::string& path);
    uint32_t symbol(const std::string& name) const;  // throws std::out_of_range
    uint32_t entry() const;

    // Set registers as the firmware does (a0-a3 from config, sp and the rest
    // from firmware_reg_value, CP0 from config) and run from the entry.
    RunResult boot();
    // Continue the run where it stopped (after a breakpoint or kernel entry).
    RunResult resume();
    void set_breakpoint(uint32_t addr);
    void clear_breakpoints();

    // --- calls into an image --------------------------------------------
    // Call the routine at addr with up to eight o32 argument words (a0-a3,
    // the rest at sp+16...) on a stack of the board's own near the top of
    // RAM; returns when it jumps back to its return address. result.cpu
    // holds v0/v1. Registers other than arguments, sp and ra keep what the
    // previous run left.
    RunResult call(uint32_t addr, std::initializer_list<uint32_t> args);
    RunResult call(const std::string& sym, std::initializer_list<uint32_t> args);

    // --- direct access for tests (no cache effect, no flags) ------------
    // Addresses are kseg0/kseg1 virtual addresses into RAM.
    uint32_t read32(uint32_t addr) const;
    uint8_t read8(uint32_t addr) const;
    void write32(uint32_t addr, uint32_t value);
    void write8(uint32_t addr, uint8_t value);
    std::vector<uint8_t> read_bytes(uint32_t addr, uint32_t len) const;
    void write_bytes(uint32_t addr, const void* data, uint32_t len);
    Cpu& cpu();
    uint32_t cp0(unsigned reg, unsigned sel = 0) const;

    // --- records -------------------------------------------------------
    // Each list holds the first Config::record_limit events of its kind;
    // each count is exact.
    const std::vector<UartTransmit>& uart_transmits() const;
    uint64_t uart_transmit_count() const;
    std::string uart_bytes() const;  // the bytes on the line, as sent (of the kept transmits)
    const std::vector<CacheOpRecord>& cache_ops() const;
    uint64_t cache_op_count() const;
    const std::vector<Flag>& flags() const;
    uint64_t flag_count() const;
    const std::vector<Cp0Write>& cp0_writes() const;
    uint64_t cp0_write_count() const;
    uint64_t sync_count() const;
    uint64_t ehb_count() const;
    uint64_t hazard_jump_count() const;  // jr.hb / jalr.hb executed
    uint64_t insns() const;              // instructions executed since reset
    // errno of the first byte that Config::echo_uart could not write to
    // stdout (the echo ends there), or 0.
    int echo_error() const;
    // Watch stores into [lo, hi); returns an index for store_watch().
    size_t add_store_watch(uint32_t lo, uint32_t hi);
    const StoreWatch& store_watch(size_t index) const;
    // Count executions per instruction word in [lo, hi) (off unless enabled).
    void enable_profile(uint32_t lo, uint32_t hi);
    const std::vector<uint64_t>& profile() const;  // index (pc - lo) / 4

    // The whole record as JSON (--report).
    std::string report_json(const RunResult& r) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace corvane::board

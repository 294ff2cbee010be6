#include "tests/board/unicorn_machine.h"

#include "corvane/hw/mt7621.h"

#include <unicorn/unicorn.h>

#include <memory>
#include <stdexcept>

namespace corvane::test {

namespace {

constexpr uint64_t unicorn_ram_bytes = 16u << 20;
constexpr uint64_t page_size = 0x1000;
constexpr uint64_t uart_page = MT7621_UART1_PHYS & ~(page_size - 1);
constexpr uint64_t uart_offset = MT7621_UART1_PHYS - uart_page;
constexpr uint32_t phys_mask = KSEG_SIZE - 1;

struct Session {
    uc_engine* uc = nullptr;
    uint32_t halt = 0;
    bool halted = false;
    std::string serial;
    ~Session()
    {
        if (uc)
            uc_close(uc);
    }
};

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK)
        throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

uint64_t uart_read(uc_engine*, uint64_t offset, unsigned, void*)
{
    return offset == uart_offset + UART_LSR ? (UART_LSR_TEMT | UART_LSR_THRE) : 0;
}

void uart_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* user)
{
    if (offset == uart_offset + UART_THR)
        static_cast<Session*>(user)->serial += char(value & 0xff);
}

void on_halt(uc_engine* uc, uint64_t, uint32_t, void* user)
{
    static_cast<Session*>(user)->halted = true;
    uc_emu_stop(uc);
}

// RAM of ram_bytes at physical 0 filled with start_ram_pattern, the serial port,
// the segments at their physical addresses, the registers.
void open_machine(Session& s, const ElfFile& elf, uint64_t ram_bytes,
                  const std::array<uint32_t, 32>& regs)
{
    check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &s.uc), "uc_open");
    check(uc_ctl_set_cpu_model(s.uc, UC_CPU_MIPS32_24KC), "cpu model");
    check(uc_mem_map(s.uc, 0, ram_bytes, UC_PROT_ALL), "map RAM");
    std::vector<uint32_t> pattern(ram_bytes / 4, start_ram_pattern);
    check(uc_mem_write(s.uc, 0, pattern.data(), ram_bytes), "fill RAM");
    check(uc_mmio_map(s.uc, uart_page, page_size, uart_read, &s, uart_write, &s), "map UART");
    for (const ElfSegment& seg : elf.segments)
        check(uc_mem_write(s.uc, seg.vaddr & phys_mask, seg.bytes.data(), seg.bytes.size()),
              "load segment");

    for (unsigned r = 1; r < 32; ++r)
        check(uc_reg_write(s.uc, UC_MIPS_REG_0 + r, &regs[r]), "set register");
    check(uc_reg_write(s.uc, UC_MIPS_REG_HI, &firmware_hi), "set HI");
    check(uc_reg_write(s.uc, UC_MIPS_REG_LO, &firmware_lo), "set LO");
}

// Runs from entry; returns Unicorn's error with the PC, or nothing.
std::string start(Session& s, uint32_t entry, uint64_t max_insns)
{
    uc_err err = uc_emu_start(s.uc, entry, 0, 0, max_insns);
    if (err == UC_ERR_OK)
        return {};
    uint32_t pc = 0;
    uc_reg_read(s.uc, UC_MIPS_REG_PC, &pc);
    return std::string(uc_strerror(err)) + " near pc " + hex(pc);
}

void read_registers(Session& s, MachineState& state)
{
    for (unsigned r = 0; r < 32; ++r)
        uc_reg_read(s.uc, UC_MIPS_REG_0 + r, &state.gpr[r]);
    uc_reg_read(s.uc, UC_MIPS_REG_HI, &state.hi);
    uc_reg_read(s.uc, UC_MIPS_REG_LO, &state.lo);
}

// A boot's stop rule: `until` counts once a block at or above armed_from ran.
struct BootSession : Session {
    bool armed = false;
    UnicornStop stop = UnicornStop::ended;
    uint32_t halt_word = 0;
    uint64_t insns = 0;  // executed; the hooks after a stop are skipped, so the
                         // instruction stopped at is not counted
};

void on_count(uc_engine*, uint64_t, uint32_t, void* user)
{
    ++static_cast<BootSession*>(user)->insns;
}

void on_armed_block(uc_engine*, uint64_t, uint32_t, void* user)
{
    static_cast<BootSession*>(user)->armed = true;
}

void on_until(uc_engine* uc, uint64_t, uint32_t, void* user)
{
    auto* s = static_cast<BootSession*>(user);
    if (!s->armed)
        return;
    s->stop = UnicornStop::until;
    uc_emu_stop(uc);
}

void on_boot_halt(uc_engine* uc, uint64_t address, uint32_t, void* user)
{
    auto* s = static_cast<BootSession*>(user);
    uc_mem_read(uc, address & phys_mask, &s->halt_word, 4);
    s->stop = UnicornStop::halt;
    uc_emu_stop(uc);
}

}  // namespace

UnicornRun run_on_unicorn(const ElfFile& elf, const std::array<uint32_t, 32>& regs,
                          uint64_t max_insns)
{
    Session s;
    open_machine(s, elf, unicorn_ram_bytes, regs);
    s.halt = elf.symbol("halt");
    uc_hook hook;
    check(uc_hook_add(s.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_halt), &s, s.halt,
                      s.halt),
          "hook");

    UnicornRun run;
    run.error = start(s, elf.entry, max_insns);
    run.halted = s.halted;
    read_registers(s, run.state);
    run.state.results.resize(results_words);
    check(uc_mem_read(s.uc, results_base & phys_mask, run.state.results.data(), results_bytes),
          "read results");
    run.state.serial = s.serial;
    return run;
}

UnicornBoot boot_on_unicorn(const ElfFile& elf, const UnicornBootSetup& setup)
{
    BootSession s;
    open_machine(s, elf, setup.ram_bytes, setup.regs);
    check(uc_reg_write(s.uc, UC_MIPS_REG_CP0_STATUS, &setup.status), "set Status");
    UnicornBoot boot;
    check(uc_reg_read(s.uc, UC_MIPS_REG_CP0_STATUS, &boot.status), "read Status");

    uc_hook hook;
    check(uc_hook_add(s.uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(on_armed_block), &s,
                      setup.armed_from, 0xFFFFFFFFu),
          "armed hook");
    check(uc_hook_add(s.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_until), &s, setup.until,
                      setup.until),
          "until hook");
    if (setup.halt)
        check(uc_hook_add(s.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_boot_halt), &s,
                          setup.halt, setup.halt),
              "halt hook");
    check(uc_hook_add(s.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_count), &s, 1, 0),
          "count hook");

    boot.error = start(s, elf.entry, setup.max_insns);
    boot.stop = s.stop;
    boot.halt_word = s.halt_word;
    boot.insns = s.insns;
    uc_reg_read(s.uc, UC_MIPS_REG_PC, &boot.pc);
    read_registers(s, boot.state);
    boot.state.serial = s.serial;
    boot.ram.resize(setup.ram_bytes);
    check(uc_mem_read(s.uc, 0, boot.ram.data(), setup.ram_bytes), "read RAM");
    return boot;
}

}  // namespace corvane::test

#include "tests/board/unicorn_machine.h"

#include "corvane/hw/mt7621.h"

#include <unicorn/unicorn.h>

#include <memory>
#include <stdexcept>

namespace corvane::board_test {

namespace {

constexpr uint64_t kRamBytes = 16u << 20;
constexpr uint64_t kPageSize = 0x1000;
constexpr uint64_t kUartPage = MT7621_UART1_PHYS & ~(kPageSize - 1);
constexpr uint64_t kUartOffset = MT7621_UART1_PHYS - kUartPage;
constexpr uint32_t kPhysMask = KSEG_SIZE - 1;

struct Session {
    uc_engine* uc = nullptr;
    uint32_t halt = 0;
    bool halted = false;
    std::string serial;
    ~Session() {
        if (uc) uc_close(uc);
    }
};

void check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

uint64_t uart_read(uc_engine*, uint64_t offset, unsigned, void*) {
    return offset == kUartOffset + UART_LSR ? (UART_LSR_TEMT | UART_LSR_THRE) : 0;
}

void uart_write(uc_engine*, uint64_t offset, unsigned, uint64_t value, void* user) {
    if (offset == kUartOffset + UART_THR) static_cast<Session*>(user)->serial += char(value & 0xff);
}

void on_halt(uc_engine* uc, uint64_t, uint32_t, void* user) {
    static_cast<Session*>(user)->halted = true;
    uc_emu_stop(uc);
}

}  // namespace

UnicornRun run_on_unicorn(const ElfFile& elf, const std::array<uint32_t, 32>& regs, uint64_t max_insns) {
    Session s;
    check(uc_open(UC_ARCH_MIPS, uc_mode(UC_MODE_MIPS32 | UC_MODE_LITTLE_ENDIAN), &s.uc), "uc_open");
    check(uc_ctl_set_cpu_model(s.uc, UC_CPU_MIPS32_24KC), "cpu model");
    check(uc_mem_map(s.uc, 0, kRamBytes, UC_PROT_ALL), "map RAM");
    std::vector<uint32_t> pattern(kRamBytes / 4, kRamPattern);
    check(uc_mem_write(s.uc, 0, pattern.data(), kRamBytes), "fill RAM");
    check(uc_mmio_map(s.uc, kUartPage, kPageSize, uart_read, &s, uart_write, &s), "map UART");
    for (const ElfSegment& seg : elf.segments)
        check(uc_mem_write(s.uc, seg.vaddr & kPhysMask, seg.bytes.data(), seg.bytes.size()), "load segment");

    for (unsigned r = 1; r < 32; ++r) check(uc_reg_write(s.uc, UC_MIPS_REG_0 + r, &regs[r]), "set register");
    check(uc_reg_write(s.uc, UC_MIPS_REG_HI, &kFirmwareHi), "set HI");
    check(uc_reg_write(s.uc, UC_MIPS_REG_LO, &kFirmwareLo), "set LO");
    s.halt = elf.symbol("halt");
    uc_hook hook;
    check(uc_hook_add(s.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(on_halt), &s, s.halt, s.halt),
          "hook");

    UnicornRun run;
    uc_err err = uc_emu_start(s.uc, elf.entry, 0, 0, max_insns);
    if (err != UC_ERR_OK) {
        uint32_t pc = 0;
        uc_reg_read(s.uc, UC_MIPS_REG_PC, &pc);
        char where[32];
        snprintf(where, sizeof where, " near pc 0x%08x", pc);
        run.error = std::string(uc_strerror(err)) + where;
    }
    run.halted = s.halted;
    for (unsigned r = 0; r < 32; ++r) uc_reg_read(s.uc, UC_MIPS_REG_0 + r, &run.state.gpr[r]);
    uc_reg_read(s.uc, UC_MIPS_REG_HI, &run.state.hi);
    uc_reg_read(s.uc, UC_MIPS_REG_LO, &run.state.lo);
    run.state.results.resize(kResultsWords);
    check(uc_mem_read(s.uc, kResults & kPhysMask, run.state.results.data(), kResultsSize), "read results");
    run.state.serial = s.serial;
    return run;
}

}  // namespace corvane::board_test

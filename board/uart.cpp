#include "board/uart.h"

#include "board/strf.h"

#include <cerrno>
#include <cstdio>

namespace corvane::board {

namespace {

// Registers by index as a load and as a store see them, and their values
// after the firmware set the port up (8N1, FIFOs off, no interrupts).
constexpr const char* load_names[UART_REG_COUNT] = {"RBR", "IER", "IIR", "LCR",
                                                    "MCR", "LSR", "MSR", "SCR"};
constexpr const char* store_names[UART_REG_COUNT] = {"THR", "IER", "FCR", "LCR",
                                                     "MCR", "LSR", "MSR", "SCR"};
constexpr uint32_t reset_values[UART_REG_COUNT] = {
    0x00, 0x00, 0x01, 0x03, 0x00, UART_LSR_THRE | UART_LSR_TEMT, 0x00, 0x00};

const char* const cached_text =
    "the serial port is reachable only uncached, through kseg1 (no cache line has a device "
    "behind it)";

std::string misuse(const AccessContext& ctx, uint32_t offset, unsigned nbytes, bool load)
{
    const unsigned reg = offset >> UART_REG_SHIFT;
    const char* name = (load ? load_names : store_names)[reg];
    std::string why =
        nbytes != 4 || (offset & 3)
            ? strf("a %u-byte access to %s: the serial port takes 32-bit accesses only", nbytes,
                   name)
            : strf("%s %s: the board's serial port takes only 32-bit stores to THR "
                   "and 32-bit loads of LSR",
                   load ? "a load of" : "a store to", name);
    if (load)
        why += strf("; read as its reset value 0x%02x", reset_values[reg]);
    else
        why += "; the store is dropped";
    return strf("%s at 0x%08x: ", ctx.op, ctx.vaddr) + why;
}

}  // namespace

BusResult Uart16550::load(uint32_t offset, unsigned nbytes, const AccessContext& ctx)
{
    BusResult r;
    if (ctx.cached) {
        r.fault = cached_text;
        return r;
    }
    if (offset == UART_LSR && nbytes == 4) {
        r.value = lsr(ctx.insn);
        last_poll_ready_ = r.value & UART_LSR_TEMT;
        ++polls_;
        if (UartTransmit* t = rec_.uart.latest()) {
            ++t->polls_after;
            if (last_poll_ready_)
                t->ready_after = true;
        }
        return r;
    }
    rec_.flag(ctx.insn, ctx.pc, [&] { return misuse(ctx, offset, nbytes, true); });
    const unsigned shift = 8 * (offset & 3);
    const uint32_t mask = nbytes == 4 ? ~0u : (1u << (8 * nbytes)) - 1;
    r.value = (reset_values[offset >> UART_REG_SHIFT] >> shift) & mask;
    return r;
}

BusResult Uart16550::store(uint32_t offset, unsigned nbytes, uint32_t value,
                           const AccessContext& ctx)
{
    BusResult r;
    if (ctx.cached) {
        r.fault = cached_text;
        return r;
    }
    if (offset != UART_THR || nbytes != 4) {
        rec_.flag(ctx.insn, ctx.pc, [&] { return misuse(ctx, offset, nbytes, false); });
        return r;
    }
    UartTransmit t;
    t.word = value;
    t.byte = static_cast<uint8_t>(value);
    t.polls_before = polls_;
    t.insn = ctx.insn;
    t.pc = ctx.pc;
    t.ready_before = polls_ > 0 && last_poll_ready_;
    rec_.transmit(t);
    polls_ = 0;
    last_poll_ready_ = false;
    busy_until_ = ctx.insn + 1 + cfg_.uart_busy_insns;
    if (cfg_.echo_uart && !echo_errno_) {
        errno = 0;
        if (std::fputc(t.byte, stdout) == EOF || std::fflush(stdout) == EOF)
            echo_errno_ = errno ? errno : EIO;
    }
    return r;
}

}  // namespace corvane::board

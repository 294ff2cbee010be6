// The MT7621's first serial port, a 16550 with its registers 4 bytes apart,
// modelled for transmit only: a 32-bit store to THR sends its low byte, a
// 32-bit load of LSR polls the transmitter. After each transmit THRE and
// TEMT read clear for Config::uart_busy_insns instructions, as while a
// character is on the line. Every other access (another register, another
// width) is flagged: a load returns the register's reset value, a store is
// dropped. A cached access (kseg0) is a fault: no cache line has a device
// behind it.
#pragma once

#include "board/device.h"
#include "board/records.h"
#include "corvane/hw/uart16550.h"

namespace corvane::board {

class Uart16550 final : public Device {
public:
    Uart16550(const Config& cfg, Records& rec) : cfg_(cfg), rec_(rec) {}

    BusResult load(uint32_t offset, unsigned nbytes, const AccessContext& ctx) override;
    BusResult store(uint32_t offset, unsigned nbytes, uint32_t value,
                    const AccessContext& ctx) override;

    // The transmitter is empty at instruction `now`.
    bool idle(uint64_t now) const { return now >= busy_until_; }
    uint32_t lsr(uint64_t now) const { return idle(now) ? (UART_LSR_THRE | UART_LSR_TEMT) : 0; }
    // errno of the first failed write of Config::echo_uart, which ends the
    // echo; 0 while every byte reached stdout.
    int echo_error() const { return echo_errno_; }

private:
    const Config& cfg_;
    Records& rec_;
    uint64_t busy_until_ = 0;
    uint32_t polls_ = 0;            // LSR loads since the last transmit
    bool last_poll_ready_ = false;  // the latest of them found TEMT set
    int echo_errno_ = 0;
};

}  // namespace corvane::board

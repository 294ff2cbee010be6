// Loads a test program on the board model with the tests' start state and
// runs it; reads back the state that the reference emulator reports too.
#pragma once

#include "board/board.h"
#include "tests/board/program_support.h"

#include <memory>

namespace corvane::test {

inline board::Config test_config()
{
    board::Config cfg;
    cfg.ram_pattern = start_ram_pattern;
    cfg.args = start_args;
    cfg.max_insns = 10'000'000;
    return cfg;
}

struct BoardRun {
    std::unique_ptr<board::Board> board;
    board::RunResult result;
};

inline BoardRun run_on_board(const std::string& program, const board::Config& cfg = test_config())
{
    BoardRun run{std::make_unique<board::Board>(cfg), {}};
    run.board->load_elf(program_path(program));
    run.board->load_symbols(program_path(program));
    run.result = run.board->boot();
    return run;
}

inline MachineState board_state(const BoardRun& run)
{
    MachineState s;
    s.gpr = run.result.cpu.gpr;
    s.hi = run.result.cpu.hi;
    s.lo = run.result.cpu.lo;
    for (uint32_t i = 0; i < results_words; ++i)
        s.results.push_back(run.board->read32(results_base + 4 * i));
    s.serial = run.board->uart_bytes();
    return s;
}

}  // namespace corvane::test

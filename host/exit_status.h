// The exit statuses of both host tools: one convention, the values of
// <sysexits.h>, so that a script can tell a wrong command line from a
// refused input, a missing file or a full disk.
#pragma once

namespace corvane::host {

// The image was built; the kernel was entered.
inline constexpr int exit_success = 0;
// corvane-board: the program halted (a branch to itself) before the kernel.
inline constexpr int exit_halted = 1;
// corvane-board: the program faulted (an instruction or access not modelled).
inline constexpr int exit_fault = 2;
// corvane-board: the instruction limit was reached.
inline constexpr int exit_insn_limit = 3;
// The command line is wrong: an unknown or repeated option, a bad number, a
// missing value, options that do not go together, two paths naming one file.
inline constexpr int exit_usage = 64;
// An input was read but its content is refused.
inline constexpr int exit_data = 65;
// An input cannot be opened or read.
inline constexpr int exit_no_input = 66;
// A fault of the tool itself or of a program it runs (the cross linker).
inline constexpr int exit_internal = 70;
// The system refused a resource: memory, a scratch directory, a new process.
inline constexpr int exit_system = 71;
// An output cannot be created or written, standard output included.
inline constexpr int exit_cant_create = 73;

}  // namespace corvane::host

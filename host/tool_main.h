// The main routine of a host tool around its body: every failure ends in
// one line on stderr and the status of the shared convention.
#pragma once

#include <functional>
#include <initializer_list>

namespace corvane::host {

// Writes "TOOL: " and the parts of text as one line on stderr, every
// control character in them shown as an escape (\n, \t, \ooo), so that a
// file name with a line feed cannot split a message. Allocates nothing.
void print_line(const char* tool, std::initializer_list<const char*> text);

// Installs the signal cleanup and ignores SIGPIPE, then runs body and
// returns its status. A ToolError prints "TOOL: message" (print_line) and
// gives its status (a UsageError adds "(TOOL --help gives the usage)");
// running out of memory gives exit_system, any other exception
// exit_internal. Standard output is flushed at the end: when anything
// written to it was lost the tool says so and returns exit_cant_create,
// whatever body returned.
int run_tool(const char* tool, const std::function<int()>& body);

}  // namespace corvane::host

// Reading an input file whole, but never more than a bound: an endless or
// huge file (/dev/zero, a device, a mistaken path) costs no more than the
// bound, whatever it claims or holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::host {

using Bytes = std::vector<uint8_t>;

// The first limit + 1 bytes of path at most, so that more than limit bytes
// shows as a size of limit + 1. A path that cannot be opened or read, or
// that names a directory, throws ToolError(exit_no_input) with the system's
// error text.
Bytes read_bounded(const std::string& path, size_t limit);

}  // namespace corvane::host

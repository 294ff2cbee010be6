// Reading an input file whole, but never more than a bound: an endless or
// huge file (/dev/zero, a device, a mistaken path) costs no more than the
// bound, whatever it claims or holds, and a file whose first bytes already
// show it is not the kind asked for costs no more than those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace corvane::host {

using Bytes = std::vector<uint8_t>;

// A check of a file's first bytes (a format's header) before the rest is
// read: check gets the first `bytes` bytes, or all there are when the file
// is shorter, and throws to refuse the file.
struct HeadCheck {
    size_t bytes = 0;
    std::function<void(std::span<const uint8_t> head)> check;
};

// The first limit + 1 bytes of path at most, so that more than limit bytes
// shows as a size of limit + 1. A path that cannot be opened or read, or
// that names a directory, throws ToolError(exit_no_input) with the system's
// error text; head.check, when given, runs before more than head.bytes are
// read. The buffer is allocated once: a regular file's size (capped at the
// bound), or else the bound, of which only what is read is touched.
Bytes read_bounded(const std::string& path, size_t limit, const HeadCheck& head = {});

}  // namespace corvane::host

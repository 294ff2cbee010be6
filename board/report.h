// The whole record of a run as JSON: what corvane-board --report writes.
#pragma once

#include "board/machine.h"

#include <string>

namespace corvane::board {

std::string report_json_text(const Machine& m, const RunResult& r);

}  // namespace corvane::board

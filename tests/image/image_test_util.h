// refusal_test.cpp's helpers under their former names, on the support
// library; they go when that suite moves onto it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/image_build.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/inputs.h"

namespace corvane::image::test {

using namespace corvane::test;

struct Proc {
    int status = -1;
    std::string out, err;
};

inline Proc run(const std::vector<std::string>& argv, const fs::path&)
{
    const CommandResult r = run_command(argv);
    return {r.exit_status, r.out, r.err};
}

}  // namespace corvane::image::test

// The decoder's host build run as its tests run it: from an exact copy of
// the payload, into a canary buffer of room bytes.
#pragma once

#include "decode/host_decode.h"
#include "tests/support/canary.h"

namespace corvane::test {

struct HostRun {
    decode::host_decode_result r;
    Canary out;

    // The decoder wrote want's first out_pos bytes and nothing else.
    ::testing::AssertionResult wrote_prefix(const Bytes& want) const
    {
        return out.holds(want, r.out_pos);
    }
};

inline HostRun host_run(const Bytes& payload, size_t room)
{
    const Bytes input(payload);  // no spare capacity behind its last byte
    HostRun run{{}, Canary(room)};
    run.r = decode::host_decode(input.data(), input.size(), run.out.data(), room);
    return run;
}

}  // namespace corvane::test

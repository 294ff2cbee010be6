#include "tests/support/canary.h"

#include <algorithm>

namespace corvane::test {

Canary::Canary(size_t room) : bytes_(room + guard)
{
    for (size_t i = 0; i < bytes_.size(); ++i)
        bytes_[i] = fill(i);
}

::testing::AssertionResult Canary::holds(const Bytes& want, size_t written) const
{
    if (written > want.size() || written > room())
        return ::testing::AssertionFailure() << written << " bytes written, beyond " << want.size()
                                             << " expected or the room of " << room();
    const auto diff = std::mismatch(want.begin(), want.begin() + written, bytes_.begin());
    if (diff.first != want.begin() + written)
        return ::testing::AssertionFailure()
               << "output differs at byte " << (diff.first - want.begin()) << " of " << written;
    for (size_t i = written; i < bytes_.size(); ++i)
        if (bytes_[i] != fill(i))
            return ::testing::AssertionFailure()
                   << "byte " << i << " written, beyond the " << written << " expected";
    return ::testing::AssertionSuccess();
}

}  // namespace corvane::test

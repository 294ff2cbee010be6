// console_write and uart_put_char on the host's fake port: the words stored,
// and a status wait that repolls until bit 6 is set before and after every
// store.
#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/console/console_cases.h"
#include "tests/console/fake_port.h"

namespace corvane::test {
namespace {

class ConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ConsoleWrite, StoresTheWords)
{
    const WriteCase& c = GetParam();
    // The port stays busy for a few polls after every store and at the start.
    constexpr uint32_t busy_after = 2, busy_start = 3;
    fake_port.reset(busy_after, busy_start);
    // A length of 0 or less must not read the text: give it none.
    const char* text = c.length > 0 ? c.text.data() : nullptr;
    console_write(c.context, text, c.length);

    EXPECT_EQ(fake_port.words(), c.words);
    EXPECT_TRUE(fake_port.stray.empty()) << fake_port.stray.front();
    const std::vector<PortStore> stores = fake_port.transmits();
    for (size_t i = 0; i < stores.size(); ++i) {
        // Before: the busy polls plus the one that finds bit 6 set; between
        // two stores that is the wait after the first and the wait before
        // the second.
        EXPECT_EQ(stores[i].polls_before, i == 0 ? busy_start + 1 : busy_after + 2) << i;
    }
    if (!stores.empty()) {
        EXPECT_EQ(stores.back().polls_after, busy_after + 1);
    } else {
        EXPECT_EQ(fake_port.polls_since_store, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleWrite, ::testing::ValuesIn(write_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(UartPutChar, WaitsForEverWhileTheTransmitterIsBusy)
{
    fake_port.reset(0, 0, true);
    EXPECT_THROW(uart_put_char('A'), PortStuck);
    EXPECT_TRUE(fake_port.stores.empty());
}

TEST(UartPutChar, StoresTheWholeWord)
{
    fake_port.reset();
    uart_put_char(0x12345678);
    ASSERT_EQ(fake_port.words(), std::vector<uint32_t>{0x12345678});
    EXPECT_EQ(fake_port.transmits()[0].polls_before, 1u);
    EXPECT_EQ(fake_port.transmits()[0].polls_after, 1u);
}

}  // namespace
}  // namespace corvane::test

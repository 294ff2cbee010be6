// The console's cross-compiled routines on the board model: a loader image
// with a tiny payload is loaded at its link address, and the routines are
// called directly with the case tables the host tests use.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "board/board.h"
#include "corvane/layout.h"
#include "tests/console/console_cases.h"
#include "tests/support/canary.h"
#include "tests/support/image.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

using board::Board;
using board::RunResult;
using board::Stop;

// Formats, texts and buffers go to uncached RAM (kseg1), so that writing
// them between calls never leaves a stale line in the model's data cache.
constexpr uint32_t data_base = 0xA0400000;

class ConsoleBoard {
public:
    ConsoleBoard()
    {
        // A 13-byte header and 5 data bytes: never decoded, only carried.
        Bytes payload = lzma_header(0x5d, 0x200000, 5);
        payload.insert(payload.end(), {'a', 'b', 'c', 'd', 'e'});
        const TestImage img = image_with_payload(payload);
        board_.load_elf_at(img.elf.string(), link_address);
        board_.load_symbols(img.linked.string());
    }

    Board& board() { return board_; }

    // Places bytes (and a NUL behind them) in free RAM; returns the address.
    uint32_t place(const std::string& bytes)
    {
        const uint32_t at = cursor_;
        board_.write_bytes(at, bytes.data(), bytes.size());
        board_.write8(at + bytes.size(), 0);
        cursor_ = (at + bytes.size() + 4) & ~3u;
        return at;
    }
    void reset_data() { cursor_ = data_base; }

private:
    // The image at 0x82000000 needs 33 MiB; the board's call stack sits near the top.
    Board board_{board::Config{.ram_mib = 64}};
    uint32_t cursor_ = data_base;
};

ConsoleBoard& target()
{
    static ConsoleBoard instance;
    return instance;
}

// Everything the port record gained since `from`.
std::string line_since(size_t from) { return target().board().uart_bytes().substr(from); }

// ---- number_to_text ------------------------------------------------------
class BoardNumberToText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(BoardNumberToText, WritesExactlyTheField)
{
    const auto& c = GetParam();
    ConsoleBoard& t = target();
    t.reset_data();
    Canary out(256);  // the widest field of the table
    const uint32_t buffer = t.place(std::string(out.bytes().begin(), out.bytes().end()));
    const RunResult r = t.board().call("number_to_text", {buffer, c.value, c.base, c.negative,
                                                          static_cast<uint32_t>(c.width),
                                                          c.left_adjust, c.pad, c.upper_case});
    ASSERT_EQ(r.stop, Stop::returned) << board::stop_name(r.stop);
    const int32_t length = static_cast<int32_t>(r.cpu.gpr[2]);
    ASSERT_EQ(length, static_cast<int32_t>(c.field.size()));
    const Bytes bytes = t.board().read_bytes(buffer, uint32_t(out.bytes().size()));
    std::copy(bytes.begin(), bytes.end(), out.data());
    EXPECT_TRUE(out.holds(Bytes(c.field.begin(), c.field.end()), length));
}

INSTANTIATE_TEST_SUITE_P(Table, BoardNumberToText, ::testing::ValuesIn(number_cases()),
                         [](const auto& info) { return number_case_name(info.param); });

// ---- console_write / uart_put_char ---------------------------------------
class BoardConsoleWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(BoardConsoleWrite, StoresTheWordsBetweenPolls)
{
    const auto& c = GetParam();
    ConsoleBoard& t = target();
    t.reset_data();
    // A length of 0 or less must not read the text: address 0 would fault.
    const uint32_t text = c.length > 0 ? t.place(c.text) : 0;
    const size_t before = t.board().uart_transmits().size();
    const size_t flags = t.board().flags().size();
    const RunResult r =
        t.board().call("console_write", {c.context, text, static_cast<uint32_t>(c.length)});
    ASSERT_EQ(r.stop, Stop::returned)
        << board::stop_name(r.stop) << (r.fault ? " " + r.fault->what : "");

    const auto& all = t.board().uart_transmits();
    std::vector<uint32_t> words;
    for (size_t i = before; i < all.size(); ++i) {
        words.push_back(all[i].word);
        // A wait before the store that ended on a poll finding bit 6 set,
        // and one after it.
        EXPECT_GE(all[i].polls_before, 1u) << "store " << i - before;
        EXPECT_TRUE(all[i].ready_before) << "store " << i - before;
        EXPECT_GE(all[i].polls_after, 1u) << "store " << i - before;
        EXPECT_TRUE(all[i].ready_after) << "store " << i - before;
    }
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(t.board().flags().size(), flags) << t.board().flags().back().what;
}

INSTANTIATE_TEST_SUITE_P(Table, BoardConsoleWrite, ::testing::ValuesIn(write_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- lp_Print / console_print --------------------------------------------
class BoardFormatter : public ::testing::TestWithParam<PrintCase> {};

TEST_P(BoardFormatter, SendsExactlyTheseBytes)
{
    const auto& c = GetParam();
    ConsoleBoard& t = target();
    t.reset_data();
    const uint32_t format = t.place(c.format);
    uint32_t w[7] = {};
    ASSERT_LE(c.args.size(), std::size(w));
    for (size_t i = 0; i < c.args.size(); ++i) {
        w[i] = c.args[i].is_text ? t.place(c.args[i].text) : c.args[i].word;
    }
    const size_t before = t.board().uart_bytes().size();
    const size_t flags = t.board().flags().size();
    const RunResult r =
        t.board().call("console_print", {format, w[0], w[1], w[2], w[3], w[4], w[5], w[6]});
    if (c.halts) {
        ASSERT_EQ(r.stop, Stop::halted) << board::stop_name(r.stop);
        EXPECT_EQ(r.pc, t.board().symbol("loader_halt"));
    } else {
        ASSERT_EQ(r.stop, Stop::returned)
            << board::stop_name(r.stop) << (r.fault ? " " + r.fault->what : "");
    }
    EXPECT_EQ(line_since(before), c.port);
    EXPECT_EQ(t.board().flags().size(), flags) << t.board().flags().back().what;
}

INSTANTIATE_TEST_SUITE_P(Table, BoardFormatter, ::testing::ValuesIn(print_cases()),
                         [](const auto& info) { return info.param.name; });

TEST(BoardFormatterCalls, WritesEachRunAndFieldInOneCall)
{
    ConsoleBoard& t = target();
    Board& board = t.board();
    t.reset_data();
    const uint32_t format = t.place("%d%d");
    const size_t before = board.uart_bytes().size();

    struct Call {
        uint32_t context, text;
        int32_t length;
    };
    std::vector<Call> calls;
    board.set_breakpoint(board.symbol("console_write"));
    RunResult r = board.call("console_print", {format, 1, 2});
    while (r.stop == Stop::breakpoint && calls.size() < 16) {
        calls.push_back({r.cpu.gpr[4], r.cpu.gpr[5], static_cast<int32_t>(r.cpu.gpr[6])});
        r = board.resume();
    }
    board.clear_breakpoints();
    ASSERT_EQ(r.stop, Stop::returned) << board::stop_name(r.stop);

    // Runs come straight from the format, fields from lp_Print's buffer on
    // the stack, and the last write is the empty text.
    const auto& expected = two_numbers_calls;
    ASSERT_EQ(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].context, 0u) << i;
        EXPECT_EQ(calls[i].length, expected[i].length) << i;
    }
    EXPECT_EQ(calls[0].text, format);
    EXPECT_EQ(calls[2].text, format + 2);
    EXPECT_EQ(calls[4].text, format + 4);
    EXPECT_EQ(calls[5].text, board.symbol("empty_text"));
    EXPECT_EQ(calls[1].text, calls[3].text);  // the one field buffer
    EXPECT_EQ(board.read8(calls[5].text), 0);
    EXPECT_EQ(line_since(before), "12");
}

}  // namespace
}  // namespace corvane::test

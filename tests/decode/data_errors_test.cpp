// The data errors that real streams reach, and the edges around them: the
// input's end (before, inside and after the loop), the room for the output,
// and what is left written and read when the decoder stops.
#include <gtest/gtest.h>

#include "tests/decode/host_run.h"
#include "tests/support/inputs.h"
#include "tests/support/lzma.h"

namespace corvane::test {
namespace {

Bytes with_size(Bytes payload, uint64_t size)
{
    set_header_size(payload, size);
    return payload;
}

class DataErrors : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data_ = new Bytes(mips_code(60'000));
        sized_ = new Bytes(liblzma_encode(*data_, {}));
        StreamSettings s;
        s.size_recorded = false;
        marked_ = new Bytes(liblzma_encode(*data_, s));
    }
    static void TearDownTestSuite()
    {
        delete data_;
        delete sized_;
        delete marked_;
    }
    static Bytes* data_;    // the data
    static Bytes* sized_;   // size recorded, no end marker
    static Bytes* marked_;  // all-ones size, end marker
};
Bytes* DataErrors::data_;
Bytes* DataErrors::sized_;
Bytes* DataErrors::marked_;

// Fewer than five LZMA data bytes fail in rc_init, before any output; five
// are enough for a decoded size of 0.
TEST_F(DataErrors, FewerThanFiveDataBytes)
{
    for (size_t n = 0; n <= 5; ++n) {
        Bytes p(sized_->begin(), sized_->begin() + lzma::header_bytes + n);
        if (n < 5) {
            const HostRun d = host_run(p, 100);
            EXPECT_FALSE(d.r.ok) << n;
            EXPECT_EQ(d.r.out_pos, 0u);
            EXPECT_EQ(d.r.input_read, n);
            EXPECT_TRUE(d.wrote_prefix(*data_));
        }
        const HostRun empty = host_run(with_size(p, 0), 100);
        EXPECT_EQ(empty.r.ok, n == 5) << n;
        EXPECT_EQ(empty.r.out_pos, 0u);
        EXPECT_TRUE(empty.wrote_prefix(*data_));
    }
}

// A stream cut short fails at the first bit that needs a missing byte;
// the output holds what was decoded up to there, every byte before the cut
// was read and none after it.
TEST_F(DataErrors, TruncatedStreams)
{
    const size_t data_len = sized_->size() - lzma::header_bytes;
    for (size_t cut : {size_t{5}, size_t{6}, data_len / 4, data_len / 2, data_len - 9, data_len - 5,
                       data_len - 2, data_len - 1}) {
        for (const Bytes* full : {sized_, marked_}) {
            Bytes p(full->begin(), full->begin() + lzma::header_bytes + cut);
            const HostRun d = host_run(p, data_->size() + 16);
            EXPECT_FALSE(d.r.ok) << cut;
            EXPECT_EQ(d.r.input_read, cut) << cut;
            EXPECT_TRUE(d.wrote_prefix(*data_)) << cut;
        }
    }
    // Uncut, the sized stream is read to its last byte.
    const HostRun whole = host_run(*sized_, data_->size());
    EXPECT_TRUE(whole.r.ok);
    EXPECT_EQ(whole.r.input_read, data_len);
}

// rc_finish: a stream that ends where the decoding of kernel_size bytes has
// read it to, with the range below 2^24 after the last bit, fails although
// every byte is written; one more byte, of any value, makes it pass. Such
// ends are found by decoding prefixes of a real stream (kernel_size m) and
// cutting the stream where each prefix's decoding stopped reading.
TEST_F(DataErrors, FinishNeedsOneMoreByte)
{
    int finish_failures = 0, passes = 0;
    for (uint32_t m = 20'000; m < 20'400; ++m) {
        const Bytes sized_m = with_size(*sized_, m);
        const HostRun probe = host_run(sized_m, m);
        ASSERT_TRUE(probe.r.ok);
        Bytes cut(sized_m.begin(), sized_m.begin() + lzma::header_bytes + probe.r.input_read);
        const HostRun d = host_run(cut, m);
        EXPECT_EQ(d.r.out_pos, m);
        EXPECT_TRUE(d.wrote_prefix(*data_));
        if (d.r.ok) {
            ++passes;
            continue;
        }
        ++finish_failures;
        cut.push_back(uint8_t(m));
        const HostRun more = host_run(cut, m);
        EXPECT_TRUE(more.r.ok) << m;
        EXPECT_EQ(more.out.bytes(), d.out.bytes()) << m;
    }
    EXPECT_GT(finish_failures, 0);
    EXPECT_GT(passes, 0);
}

// The first LZMA data byte is shifted out of code unread: any value decodes
// the same.
TEST_F(DataErrors, FirstDataByteIgnored)
{
    Bytes p = *sized_;
    p[lzma::header_bytes] = 0xFF;
    const HostRun d = host_run(p, data_->size());
    EXPECT_TRUE(d.r.ok);
    EXPECT_EQ(d.r.out_pos, data_->size());
    EXPECT_TRUE(d.wrote_prefix(*data_));
}

// The room below link_address: a kernel_size above it (the all-ones size
// among them) decodes until its end marker, and reaching the room first is
// a data error, with nothing written at or beyond it.
TEST_F(DataErrors, OutputRoom)
{
    const size_t n = data_->size();
    struct Case {
        const char* what;
        Bytes payload;
        size_t room;
        bool ok;
        size_t out_pos;
    } cases[] = {
        {"marker inside the room", *marked_, n + 1, true, n},
        {"room full before the marker", *marked_, n, false, n},
        {"room full early", *marked_, n / 3, false, n / 3},
        {"no marker, all-ones size", with_size(*sized_, ~uint64_t{0}), n, false, n},
        {"size equal to the room", *sized_, n, true, n},
        {"size above the room", with_size(*sized_, n + 1), n, false, n},
        {"size below the room", with_size(*sized_, n - 100), n, true, n - 100},
        // The marker follows exactly kernel_size bytes: never decoded.
        {"size recorded and a marker", with_size(*marked_, n), n, true, n},
    };
    for (const Case& c : cases) {
        const HostRun d = host_run(c.payload, c.room);
        EXPECT_EQ(d.r.ok, c.ok) << c.what;
        EXPECT_EQ(d.r.out_pos, c.out_pos) << c.what;
        EXPECT_TRUE(d.wrote_prefix(*data_)) << c.what;
    }
}

}  // namespace
}  // namespace corvane::test

// Exchanges: pacing, retries, the m_Reading flag and its debug lines, the purge, the way out.
#include <chrono>
#include <thread>
#include <vector>

#include "LinkFixture.h"
#include "link/Commands.h"

namespace
{

// Drives the link exchanges against a memory port and a virtual clock, and checks their timing,
// writes, purges, debug lines and the m_Reading flag. The LinkTest fixture supplies ctx, port,
// clock and the stop flag, and table tests call Fresh before each row. A peer installed with
// SetPeer runs on each write and may Deliver a reply after a delay in milliseconds, cancel the
// port or set stop. Times builds the expected written text for n attempts, and AnswerOnWrite
// builds a peer that replies only to the n-th write. The timings that follow come from a 300 ms
// pause after each line and five read windows of 500 ms.
std::string Times(std::string_view s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out.append(s);
    return out;
}

// Answers `reply` to the n-th write (1-based), stays silent otherwise.
MemoryPort::Peer AnswerOnWrite(int n, std::string reply, int* writes)
{
    // The lambda captures the writes pointer by value, so the counter must outlive the peer; the
    // reply arrives 20 ms after the matching write.
    return [=](std::string_view, MemoryPort& p) {
        if (++*writes == n) p.Deliver(reply, 20);
    };
}

TEST_F(LinkTest, SilentDeviceFailsOneAttemptAfter2800Ms)
{
    const int64_t t0 = clock.NowMs();
    SendLine(ctx, Cmd::kGetCfg);
    EXPECT_EQ(ExpectToken(ctx, Tok::kGetCfg), 0);
    // One silent attempt takes 2800 ms: the 300 ms pause after SendLine plus five 500 ms reads in
    // ExpectToken.
    EXPECT_EQ(clock.NowMs() - t0, 300 + 5 * 500);
}

TEST_F(LinkTest, SilentDeviceFailsCommandExpectAfterSixAttempts)
{
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(CommandExpect(ctx, Tok::kTelvarion, Cmd::kDevice), 0);
    // CommandExpect makes six attempts by default and purges once for the whole exchange, not once
    // per attempt.
    EXPECT_EQ(clock.NowMs() - t0, 6 * 2800); // 16.8 s
    EXPECT_EQ(port.Written(), Times(Cmd::kDevice, 6));
    EXPECT_EQ(port.PurgeCount(), 1);
    EXPECT_EQ(ctx.m_Reading.load(), 0);
}

TEST_F(LinkTest, ExchangeAnnouncesReadingAndEachLineExactly)
{
    int writes = 0;
    std::vector<int> readingSeen;
    // Records m_Reading at each write, so the flag must already be 1 when the first line goes out.
    port.SetPeer([&](std::string_view, MemoryPort& p) {
        readingSeen.push_back(ctx.m_Reading.load());
        if (++writes == 3) p.Deliver("\r\nTELVARION\r\n", 20);
    });
    EXPECT_EQ(CommandExpect(ctx, Tok::kTelvarion, Cmd::kDevice), 1);
    // The flag is announced once on each side, with one "OK CMD" line for each of the three
    // writes.
    const std::vector<std::string> expected = {
        "m_Reading=TRUE\r\n",      "OK CMD: \r\nDEVICE?\r\n", "OK CMD: \r\nDEVICE?\r\n",
        "OK CMD: \r\nDEVICE?\r\n", "m_Reading=FALSE\r\n",
    };
    EXPECT_EQ(DebugOut::Lines(), expected);
    EXPECT_EQ(readingSeen, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(ctx.m_Reading.load(), 0);
    EXPECT_EQ(port.PurgeCount(), 1);
}

TEST_F(LinkTest, FailedWriteIsLoggedAndTheExchangeGoesOnWaiting)
{
    port.Unplug();
    const int64_t t0 = clock.NowMs();
    SendLine(ctx, Cmd::kApnState);
    EXPECT_EQ(DebugOut::Lines(), std::vector<std::string>{"ERROR CMD: #APN\r\n"});
    // A failed write still takes the 300 ms pause, and SendLine alone makes no reads.
    EXPECT_EQ(clock.NowMs() - t0, 300) << "the pause follows a failed write too";
}

TEST_F(LinkTest, PurgeDropsWhatArrivedBeforeTheExchangeOnly)
{
    port.Deliver("TELVARION stale\r\n");
    // Moves the clock forward 1 ms so the stale line plainly arrives before the exchange and its
    // purge.
    clock.AdvanceUs(1000);
    int writes = 0;
    port.SetPeer(AnswerOnWrite(2, "TELVARION\r\n", &writes));
    EXPECT_EQ(CommandExpectN(ctx, Tok::kTelvarion, Cmd::kDevice, 5, 0), 1);
    EXPECT_EQ(writes, 2) << "the stale answer must not satisfy the first attempt";
    EXPECT_EQ(port.PurgeCount(), 1) << "no purge between attempts";
}

TEST_F(LinkTest, AttemptCountsOfTheExchanges)
{
    // A silent exchange sends retries+1 times (r=2 gives 3, a query with r=5 gives 6). With r=0,
    // maxAttempts sets the count, and with no bound it sends once, so a reply due on the third
    // write never comes. Either returns 2 for its second token without retrying.
    enum Kind { ExpectN, Either, Query };
    struct Row {
        const char* legend;
        Kind kind;
        int retries;
        int maxAttempts;
        int answerOnWrite; // 0: silent
        std::string reply;
        int expected;
        int writes;
    } rows[] = {
        {"N: r=2 silent sends three times", ExpectN, 2, 0, 0, "", 0, 3},
        {"N: r=1 answered at the second send", ExpectN, 1, 0, 2, "<OK\r\n", 1, 2},
        {"N: r=0 with a bound of 4, silent", ExpectN, 0, 4, 0, "", 0, 4},
        {"N: r=0 answered at the ninth send", ExpectN, 0, 20, 9, "<OK\r\n", 1, 9},
        {"N: r=0 without its bound sends once", ExpectN, 0, 0, 3, "<OK\r\n", 0, 1},
        {"N: negative retries send once", ExpectN, -1, 0, 0, "", 0, 1},
        {"Either: r=1 silent sends twice", Either, 1, 0, 0, "", 0, 2},
        {"Either: CMD_ERROR is an answer, not retried", Either, 1, 0, 1, "CMD_ERROR\r\n", 2, 1},
        {"Either: CMD_OK at the second send", Either, 1, 0, 2, "CMD_OK\r\n", 1, 2},
        {"Query: r=0 is one long capture", Query, 0, 0, 0, "", 0, 1},
        {"Query: r=5 silent sends six times", Query, 5, 0, 0, "", 0, 6},
        {"Query: r=5 answered at the fourth send", Query, 5, 0, 4, "+APN:1,5\r\n<OK\r\n", 1, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Fresh();
        int writes = 0;
        // Taken before each row, so only the exchange's own purge counts: exactly one, however
        // many sends.
        const int purges = port.PurgeCount();
        port.SetPeer([&](std::string_view, MemoryPort& p) {
            if (++writes == row.answerOnWrite) p.Deliver(row.reply, 20);
        });
        // Prefilled so that a failed query must leave dest untouched; a success copies the text
        // after the token through its line end.
        char dest[32] = "prev";
        int r = 0;
        switch (row.kind) {
        case ExpectN:
            r = CommandExpectN(ctx, Tok::kOkLine, Cmd::kStopConnection, row.retries,
                               row.maxAttempts);
            break;
        case Either:
            r = CommandExpectEither(ctx, Cmd::kDevice, Tok::kCmdOk, Tok::kCmdError, row.retries,
                                    512);
            break;
        case Query:
            r = CommandQuery(ctx, Cmd::kApnState, Tok::kApn, dest, sizeof dest, row.retries);
            break;
        }
        EXPECT_EQ(r, row.expected);
        EXPECT_EQ(writes, row.writes);
        EXPECT_EQ(port.PurgeCount() - purges, 1);
        EXPECT_EQ(DebugOut::Count("m_Reading=TRUE\r\n"), 1);
        EXPECT_EQ(DebugOut::Count("m_Reading=FALSE\r\n"), 1);
        if (row.kind == Query) {
            EXPECT_STREQ(dest, r ? "1,5\r\n" : "prev");
        }
    }
}

TEST_F(LinkTest, QueryWithoutRetriesReadsFurtherThanWithRetries)
{
    // 1000 bytes of a source table in front of the reply: within the long capture's 2048
    // reads, beyond the short capture's 500.
    const std::string reply = std::string(1000, 'S') + "#GETCFG,CLIENT\r\n<OK\r\n";
    port.SetPeer([&](std::string_view, MemoryPort& p) { p.Deliver(reply, 20); });
    char dest[64] = "";
    EXPECT_EQ(CommandQuery(ctx, Cmd::kGetCfg, Tok::kGetCfg, dest, sizeof dest, 0), 1);
    // The copy stops at the line end, so the "<OK" line that follows is left out.
    EXPECT_STREQ(dest, "CLIENT\r\n");
    Fresh();
    EXPECT_EQ(CommandQuery(ctx, Cmd::kGetCfg, Tok::kGetCfg, dest, sizeof dest, 1), 0);
}

// The ways out of a long repetition before its bound.
TEST_F(LinkTest, UnboundedRepeatEndsWhenTheSessionStops)
{
    int writes = 0;
    port.SetPeer([&](std::string_view, MemoryPort&) {
        // Sets stop during the seventh write.
        if (++writes == 7) stop = 1;
    });
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(CommandExpectN(ctx, Tok::kOkLine, Cmd::kStopConnection, 0, 1000), 0);
    EXPECT_EQ(writes, 7);
    // Six silent attempts, then the seventh without its pause (the stop came with its write).
    EXPECT_EQ(clock.NowMs() - t0, 6 * 2800 + 5 * 500);
    EXPECT_EQ(ctx.m_Reading.load(), 0);
    EXPECT_EQ(DebugOut::Lines().back(), "m_Reading=FALSE\r\n");
}

TEST_F(LinkTest, UnboundedRepeatEndsWhenThePortIsCancelled)
{
    int writes = 0;
    port.SetPeer([&](std::string_view, MemoryPort& p) {
        // Cancels during the third write: two full 2800 ms attempts, and the third ends at once.
        if (++writes == 3) p.Cancel();
    });
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(CommandExpectN(ctx, Tok::kOkLine, Cmd::kStopConnection, 0, 1000), 0);
    EXPECT_EQ(writes, 3);
    // A cancelled port fails its reads at once: no pause, no read timeout.
    EXPECT_EQ(clock.NowMs() - t0, 2 * 2800);
}

TEST_F(LinkTest, UnboundedRepeatEndsWhenAnotherThreadStopsIt)
{
    // Starts at -1 so the main thread can tell the exchange has not returned yet.
    std::atomic<int> result{-1};
    std::thread worker(
        [&] { result = CommandExpectN(ctx, Tok::kOkLine, Cmd::kStopConnection, 0, 1000000); });
    // Keeps repeating while the device is silent (however slowly the machine lets it)...
    for (int i = 0; i < 5000 && port.Written().size() < 3 * Cmd::kStopConnection.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(result.load(), -1);
    EXPECT_GE(port.Written().size(), 3 * Cmd::kStopConnection.size());
    // ...and ends once the session stops.
    stop = 1;
    // Sets stop and also cancels the port before joining, so the worker's exchange ends with 0.
    port.Cancel();
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(ctx.m_Reading.load(), 0);
}

TEST_F(LinkTest, StoppingSessionMakesNoFurtherAttempts)
{
    // With stop already set, the exchange writes once, skips the 300 ms pause and still makes its
    // five reads.
    stop = 1;
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(CommandExpect(ctx, Tok::kTelvarion, Cmd::kDevice), 0);
    EXPECT_EQ(port.Written(), std::string(Cmd::kDevice));
    EXPECT_EQ(clock.NowMs() - t0, 5 * 500) << "no pause after the line once stopping";
}

TEST_F(LinkTest, DrainInputKeepsReadingWhileTheDeviceStreams)
{
    // The rows bracket a threshold: 65 bytes in one read window keep the drain reading, while 64
    // end it after the first window.
    struct Row {
        const char* legend;
        int chunkBytes; // bytes arriving in each 500 ms read window
        int chunks;
        bool drainedAll;
    } rows[] = {
        {"65 bytes per read window keep it going", 65, 8, true},
        {"64 bytes per read window end it after the first", 64, 8, false},
        {"a fast stream is read to its end", 1000, 6, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Fresh();
        const int64_t t0 = clock.NowMs();
        const int purges = port.PurgeCount();
        // Something arrived before the drain: the purge takes it.
        port.Deliver("stale\r\n");
        // The stream starts after the purge, each chunk in the middle of one read window.
        for (int i = 0; i < row.chunks; ++i)
            port.Deliver(std::string(size_t(row.chunkBytes), 'R'),
                         int(t0 - clock.NowMs()) + 100 + 250 + i * 500);
        EXPECT_EQ(DrainInput(ctx), 1);
        EXPECT_EQ(port.PurgeCount() - purges, 1);
        if (row.drainedAll) {
            EXPECT_EQ(port.Pending(), 0u);
            // Every chunk read, then one quiet read ends it.
            EXPECT_EQ(clock.NowMs() - t0, 100 + (row.chunks + 1) * 500);
        } else {
            // Only the first 64-byte chunk is read, so 7 * 64 = 448 bytes stay pending after 600
            // ms.
            EXPECT_EQ(port.Pending(), size_t(row.chunkBytes) * (row.chunks - 1));
            EXPECT_EQ(clock.NowMs() - t0, 100 + 500);
        }
    }
}

TEST_F(LinkTest, DrainInputOnAQuietLineTakesOneReadTimeout)
{
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(DrainInput(ctx), 1);
    // 50 + 50 ms before the first read plus one quiet 500 ms read, the same 100 ms that comes
    // before the streaming windows above.
    EXPECT_EQ(clock.NowMs() - t0, 50 + 50 + 500);
}

TEST_F(LinkTest, DrainInputGivesUpOnAnEndlessStream)
{
    // A receiver's data on the line for a minute: the drain must hand the caller back.
    port.SetLineRate(true); // 38400: about 1900 bytes per read window
    // 60 * 3840 bytes start arriving 100 ms in, far more than the drain will read before it gives
    // up.
    port.Deliver(std::string(60 * 3840, 'R'), 100);
    const int64_t t0 = clock.NowMs();
    EXPECT_EQ(DrainInput(ctx), 1);
    const int64_t took = clock.NowMs() - t0;
    // The drain returns after 10 to 10.6 s and leaves data pending.
    EXPECT_GE(took, 10000);
    EXPECT_LE(took, 10600);
    EXPECT_GT(port.Pending(), 0u);
}

TEST_F(LinkTest, OpenPortReportsTheFailure)
{
    // Port 2 is busy, and ports 1 and 2 are present: opening 2 fails and logs why, while opening 1
    // at baud index 4 succeeds.
    port.SetBusy(2, true);
    port.SetPresent({1, 2});
    EXPECT_EQ(OpenPort(ctx, 2, 2), 0);
    EXPECT_EQ(DebugOut::Lines(), std::vector<std::string>{"OpenPort COM2: device busy\r\n"});
    EXPECT_EQ(OpenPort(ctx, 1, 4), 1);
    EXPECT_EQ(port.BaudIndex(), 4);
    ClosePort(ctx);
    EXPECT_FALSE(port.IsOpen());
}

TEST(LinkWithoutPort, NothingCrashesAndNothingIsSeen)
{
    // The context has a clock but no port; every call fails quietly except DrainInput, which still
    // returns 1.
    VirtualClock clock;
    LinkContext ctx;
    ctx.clock = &clock;
    char dest[8] = "x";
    uint8_t b = 0;
    EXPECT_EQ(OpenPort(ctx, 1, 2), 0);
    EXPECT_EQ(CommandExpect(ctx, "OK", "AT\r\n"), 0);
    EXPECT_EQ(CommandQuery(ctx, "IP?\r\n", "IP,", dest, sizeof dest, 0), 0);
    EXPECT_EQ(ReadByteWithRetry(ctx, b), 0);
    EXPECT_EQ(DrainInput(ctx), 1);
    ClosePort(ctx);
}

} // namespace

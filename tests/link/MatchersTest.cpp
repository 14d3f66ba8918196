// Token matchers and reply capture, byte by byte on a memory port.
#include <cstring>
#include <vector>

#include "LinkFixture.h"
#include "link/Commands.h"

namespace
{

// One row of the table below. tokens picks the matcher: one token goes to ExpectTokenN and two go
// to ExpectEither. expected is the result: 0 for no match, otherwise the 1-based place of the
// matched token in the list, as "ON/OFF on 'OFF'" giving 2 shows.
struct ExpectCase {
    const char* legend;
    std::vector<std::string_view> tokens; // one: ExpectTokenN, two: ExpectEither
    std::string input;                    // '~' = one empty read
    // Reads the matcher may make, one per byte and one per empty read. "xxxxxTELVARION" is 14
    // bytes, so 13 gives 0 and 14 gives 1. "~~TELVARION" needs 2 + 9 = 11.
    int budget;
    int expected;
};

class ExpectTable : public LinkTest
{
};

// The rows pin down the reset rule. When a byte breaks a partial match, the matcher drops back to
// the token's start without testing that byte as a new first character. So in "<<OK" the second
// '<' is lost and only "OK" is left, which never matches "<OK". "TELxTELVARION" still matches
// because its second 'T' comes after the breaking 'x'. Empty reads are counted per call, not per
// run: four spread through the input are allowed, and a fifth ends the call with 0.
TEST_F(ExpectTable, TokensAreMatchedPerByteWithoutRetryingTheFirstCharacter)
{
    // clang-format off
    const ExpectCase cases[] = {
        {"token inside noise",                  {"TELVARION"}, "xx\r\nTELVARION 3.0\r\n", 500, 1},
        {"token split across reads and pauses", {"TELVARION"}, "TEL~VAR~~ION", 500, 1},
        {"'<<OK': 2nd '<' resets, not retried", {"<OK"}, "<<OK\r\n", 500, 0},
        {"'x<OK': another character before '<'", {"<OK"}, "x<OK\r\n", 500, 1},
        {"doubled first character loses it",    {"TELVARION"}, "TTELVARION\r\n", 500, 0},
        {"found again after a broken start",    {"TELVARION"}, "TELxTELVARION", 500, 1},
        {"ON/OFF on 'OFF': 'F' resets ON",      {"ON", "OFF"}, "OFF\r\n", 500, 2},
        {"ON/OFF on 'ON'",                      {"ON", "OFF"}, "ON\r\n", 500, 1},
        {"ON/OFF: 'CONNECTED' carries ON first", {"ON", "OFF"}, "CONNECTED OFF", 500, 1},
        {"both end on one byte: first listed",  {"OK", "<OK"}, "<OK", 500, 1},
        {"both end on one byte, other order",   {"<OK", "OK"}, "<OK", 500, 1},
        {"neither token",                       {"CMD_OK", "CMD_ERROR"}, "CMD_0K CMD_ERR0R", 500, 0},
        {"budget ends before the last byte",    {"TELVARION"}, "xxxxxTELVARION", 13, 0},
        {"budget reaches the last byte",        {"TELVARION"}, "xxxxxTELVARION", 14, 1},
        {"empty reads count against budget",    {"TELVARION"}, "~~TELVARION", 10, 0},
        {"empty reads within the budget",       {"TELVARION"}, "~~TELVARION", 11, 1},
        {"four empty reads are allowed",        {"TELVARION"}, "T~E~L~V~ARION", 500, 1},
        {"the fifth empty read ends it",        {"TELVARION"}, "T~E~L~V~A~RION", 500, 0},
        {"budget 0 gives 0 at once",            {"TELVARION"}, "TELVARION", 0, 0},
        {"negative budget gives 0 at once",     {"ON", "OFF"}, "OFF", -3, 0},
        {"empty token never matches",           {""}, "anything", 500, 0},
        {"high bytes and NUL are ordinary",     {"\xff\x01"}, std::string("\0\x80\xff\x01", 4), 500, 1},
    };
    // clang-format on
    for (const ExpectCase& c : cases) {
        SCOPED_TRACE(c.legend);
        Fresh();
        Script(c.input);
        // Bytes still queued before the call. With a budget of 0 or less the matcher must return
        // without taking any of them.
        const size_t before = port.Pending();
        const int r = c.tokens.size() == 1 ? ExpectTokenN(ctx, c.tokens[0], c.budget)
                                           : ExpectEither(ctx, c.tokens[0], c.tokens[1], c.budget);
        EXPECT_EQ(r, c.expected);
        if (c.budget <= 0) {
            EXPECT_EQ(port.Pending(), before) << "read something with no budget";
        }
    }
}

// Of the 14 scripted bytes, the 9 of TELVARION are read and the 5 of "<OK\r\n" stay queued for the
// next matcher.
TEST_F(LinkTest, ExpectTokenStopsReadingAtTheToken)
{
    Script("TELVARION<OK\r\n");
    EXPECT_EQ(ExpectToken(ctx, Tok::kTelvarion), 1);
    EXPECT_EQ(port.Pending(), 5u); // the rest is left for the next step
}

// Each outcome matcher returns the 1-based place of the token it met, in its own list order. A
// line that contains an earlier token counts as that token, so "OTAP.OUT STARTED" gives 1. In the
// last row the partial "ERROR 4_" matches break at '9', so the later "ERROR 5" gives 5.
TEST_F(LinkTest, OutcomeMatchersWatchTheirTokensInListOrder)
{
    struct Row {
        const char* legend;
        bool otap;
        std::string input;
        int expected;
    } rows[] = {
        {"OTAP progress", true, "...OTAP: 12%", 1},
        {"'OTAP.OUT STARTED' also contains OTAP", true, "OTAP.OUT STARTED", 1},
        {"reboot", true, "\r\nReboot now\r\n", 2},
        {"failure", true, "Install operation failed\r\n", 3},
        {"error", true, "ERROR: no bearer\r\n", 4},
        {"transfer", true, "Transfer finished.\r\n", 5},
        {"connected", false, "CMD_OK\r\n<OK\r\n", 1},
        {"caster silent", false, "ERROR 4_1\r\n", 2},
        {"credentials", false, "ERROR 4_2\r\n", 3},
        {"mountpoint", false, "ERROR 4_3\r\n", 4},
        {"connection error", false, "ERROR 5\r\n", 5},
        {"'ERROR 4_' then another digit", false, "ERROR 4_9 ERROR 5", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Fresh();
        Script(row.input);
        EXPECT_EQ(row.otap ? ExpectOtapOutcome(ctx) : ExpectConnectOutcome(ctx), row.expected);
    }
}

TEST_F(LinkTest, OutcomeMatchersWaitLongOnSilence)
{
    // 240 and 120 empty reads of 500 ms: two minutes and one minute.
    int64_t t0 = clock.NowMs();
    // Elapsed time is read on the virtual clock, which each empty read moves by its 500 ms
    // timeout.
    EXPECT_EQ(ExpectOtapOutcome(ctx), 0);
    EXPECT_EQ(clock.NowMs() - t0, 240 * 500);
    t0 = clock.NowMs();
    EXPECT_EQ(ExpectConnectOutcome(ctx), 0);
    EXPECT_EQ(clock.NowMs() - t0, 120 * 500);
}

// 511 dots plus "<OK" make 514 bytes, two more than 512 reads reach, so the match never completes
// and the result is 0. 509 dots make exactly 512 and give 1.
TEST_F(LinkTest, ConnectOutcomeBudgetIs512Reads)
{
    Script(std::string(511, '.') + "<OK");
    EXPECT_EQ(ExpectConnectOutcome(ctx), 0);
    Fresh();
    Script(std::string(509, '.') + "<OK");
    EXPECT_EQ(ExpectConnectOutcome(ctx), 1);
}

// capacity counts the terminator. The 6-byte reply "null\r\n" fits in 7, is cut to "null\r" in 6,
// and in 1 leaves only the NUL. The result is still 1 whenever some reply byte was counted.
struct CaptureCase {
    const char* legend;
    bool shortForm; // CaptureReplyShort
    std::string token;
    std::string input; // '~' = one empty read
    size_t capacity;
    int expected;
    std::string text; // destination afterwards ("prev" = left as it was)
};

// A capture starts after the token and ends at the "<OK" marker. With no counted byte between them
// the result is 0 and the destination keeps "prev". A later token restarts the text, and "<<OK"
// and "IIP," fail by the same reset rule as the matchers. The short form skips NUL bytes, so a
// reply of only NULs gives it 0.
TEST_F(LinkTest, CaptureTakesTheTextBetweenTokenAndMarker)
{
    // 600 dots lie within the long form's 2048-byte reach but past the short form's 500 reads.
    const std::string noise(600, '.');
    const CaptureCase cases[] = {
        {"'IP,' + 'null\\r\\n' + marker", false, "IP,", "IP,null\r\n<OK\r\n", 25, 1, "null\r\n"},
        {"marker alone", false, "IP,", "<OK\r\n", 25, 0, "prev"},
        {"token directly followed by the marker", false, "IP,", "IP,<OK\r\n", 25, 0, "prev"},
        {"noise before the token", false, "IP,", "junk\r\nIP,10.1.2.3\r\n<OK\r\n", 25, 1,
         "10.1.2.3\r\n"},
        {"a second token restarts the capture", false, "IP,", "IP,aaa IP,bbb\r\n<OK\r\n", 25, 1,
         "bbb\r\n"},
        {"marker split across reads", false, "IP,", "IP,x\r\n<O~K\r~\n", 25, 1, "x\r\n"},
        {"'<<OK' marker is missed, silence ends it", false, "IP,", "IP,x\r\n<<OK\r\n", 25, 0,
         "prev"},
        {"doubled first character of the token", false, "IP,", "IIP,x\r\n<OK\r\n", 25, 0, "prev"},
        {"bytes past capacity are dropped but counted", false, "#GETCFG,",
         "#GETCFG,CLIENT,123\r\n<OK\r\n", 5, 1, "CLIE"},
        {"reply exactly fills the capacity", false, "IP,", "IP,null\r\n<OK\r\n", 7, 1, "null\r\n"},
        {"one byte short of the capacity", false, "IP,", "IP,null\r\n<OK\r\n", 6, 1, "null\r"},
        {"capacity 1 holds only the terminator", false, "IP,", "IP,null\r\n<OK\r\n", 1, 1, ""},
        {"NUL stored by the long form", false, "IP,", std::string("IP,a\0b\r\n<OK\r\n", 13), 16, 1,
         std::string("a\0b\r\n", 5)},
        {"NUL skipped by the short form", true, "IP,", std::string("IP,a\0b\r\n<OK\r\n", 13), 16, 1,
         "ab\r\n"},
        {"only NULs: counted by the long form", false, "IP,",
         std::string("IP,\0\0\0\0\0\0<OK\r\n", 14), 16, 1, std::string(6, '\0')},
        {"only NULs: not counted by the short form", true, "IP,",
         std::string("IP,\0\0\0\0\0\0<OK\r\n", 14), 16, 0, "prev"},
        {"long form reads 2048 bytes", false, "IP,", noise + "IP,1\r\n<OK\r\n", 25, 1, "1\r\n"},
        {"short form gives up after 500 reads", true, "IP,", noise + "IP,1\r\n<OK\r\n", 25, 0,
         "prev"},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.legend);
        Fresh();
        Script(c.input);
        // The '#' fill with "prev" and its NUL in front lets the checks below see both an
        // untouched destination and any write past the capacity.
        char dest[64];
        std::memset(dest, '#', sizeof dest);
        std::memcpy(dest, "prev", 5);
        const int r = c.shortForm ? CaptureReplyShort(ctx, c.token, dest, c.capacity)
                                  : CaptureReply(ctx, c.token, dest, c.capacity);
        EXPECT_EQ(r, c.expected);
        // On success the stored text and its terminator are compared; on failure the four bytes of
        // "prev" must still be there.
        const size_t stored = r == 1 ? c.text.size() : 4;
        EXPECT_EQ(std::string(dest, stored), c.text);
        EXPECT_EQ(dest[stored], '\0');
        // Nothing written past the capacity.
        for (size_t i = std::max(c.capacity, size_t(5)); i < sizeof dest; ++i)
            ASSERT_EQ(dest[i], '#') << i;
    }
}

// The capture stops at seven characters, cutting the address to "192.168", and the query still
// returns 1.
TEST_F(LinkTest, CaptureIntoFixedText)
{
    FixedText<8> ip("prev");
    // The peer answers whatever line the query writes by delivering the reply at once, so the send
    // and the capture both happen within the one CommandQuery call.
    port.SetPeer(
        [](std::string_view, MemoryPort& p) { p.Deliver("IP,192.168.100.200\r\n<OK\r\n"); });
    EXPECT_EQ(CommandQuery(ctx, Cmd::kIpQuery, Tok::kIp, ip, 0), 1);
    EXPECT_EQ(ip.view(), "192.168");
}

// Each empty read costs its 500 ms timeout plus a 1000 ms pause, 1500 ms in all, with at most five
// reads. A byte at 3000 ms arrives after two such rounds and the third read takes it. A byte at
// 7000 ms misses the fifth read, which spans 6000 to 6500, and the fifth pause still runs, ending
// at 7500.
TEST_F(LinkTest, ReadByteWithRetryWaitsASecondAfterEachEmptyRead)
{
    struct Row {
        const char* legend;
        int byteAtMs; // -1: none comes
        int expected;
        int64_t elapsedMs;
    } rows[] = {
        {"byte at hand", 0, 1, 0},
        // Two empty reads of 500 ms, each followed by its pause; the third read gets it.
        {"byte after two empty reads", 3000, 1, 3000},
        {"byte just too late for the fifth read", 7000, 0, 5 * 1500},
        {"silence: five reads, five pauses", -1, 0, 5 * 1500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Fresh();
        if (row.byteAtMs >= 0) port.Deliver("A", row.byteAtMs);
        const int64_t t0 = clock.NowMs();
        uint8_t b = 0;
        EXPECT_EQ(ReadByteWithRetry(ctx, b), row.expected);
        EXPECT_EQ(clock.NowMs() - t0, row.elapsedMs);
        if (row.expected) {
            EXPECT_EQ(b, 'A');
        }
    }
}

// Once the port is cancelled the call returns 0 with no time passing on the clock: neither a read
// timeout nor a pause is spent.
TEST_F(LinkTest, ReadByteWithRetryDoesNotWaitWhenStopping)
{
    port.Cancel();
    const int64_t t0 = clock.NowMs();
    uint8_t b = 0;
    EXPECT_EQ(ReadByteWithRetry(ctx, b), 0);
    EXPECT_EQ(clock.NowMs() - t0, 0);
}

} // namespace

// Line speed, line faults and odd input.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "SimHarness.h"
#include "sim/SimConfig.h"
#include "sim/SimText.h"

namespace {

// True when every byte has its high bit set, which is what bytes heard at a wrong speed look like
// here. An empty string also counts as noise.
bool AllNoise(const std::string& s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The modem listens at 38400 (index 2); the program's port is opened at other indices.
TEST(SimSpeed, OnlyTheModemsSpeedIsAnswered)
{
    // Out-of-range indices such as 7 and -1 open at 38400, as the legends say. A quiet modem sends
    // nothing at all instead of noise.
    struct Case {
        const char* legend;
        int programIndex;
        bool quiet; // the modem keeps quiet instead of answering noise
        bool answered;
    } cases[] = {
        {"9600", 0, false, false},          {"19200", 1, false, false},
        {"38400", 2, false, true},          {"57600", 3, false, false},
        {"115200", 4, false, false},        {"index 7 opens at 38400", 7, false, true},
        {"index -1 opens at 38400", -1, false, true}, {"115200, quiet modem", 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimBench bench;
        bench.modem.Faults().quietOnWrongSpeed = c.quiet;
        bench.Reopen(c.programIndex);
        const std::string reply = bench.Ask("\r\nDEVICE?\r\n");
        EXPECT_EQ(FirstToken(reply, {"TELVARION"}) == 1, c.answered) << SimText::Escaped(reply);
        // An unanswered reply must be pure noise, empty exactly when the modem is quiet, and the
        // modem must have recorded no line.
        if (!c.answered) {
            EXPECT_TRUE(AllNoise(reply)) << SimText::Escaped(reply);
            EXPECT_EQ(reply.empty(), c.quiet);
            EXPECT_TRUE(bench.modem.Lines().empty()); // nothing it could read as a line
        }
    }
}

// Lines heard at a wrong speed leave the defaults in place: role CLIENT and serial TV0001234.
TEST(SimSpeed, ALineHeardAtAWrongSpeedChangesNothing)
{
    SimBench bench;
    bench.Reopen(0);
    bench.Ask("MODE=BASE\r\n");
    bench.Ask("#SERIE X\r\n");
    EXPECT_EQ(bench.modem.State().role, "CLIENT");
    EXPECT_EQ(bench.modem.State().serial, "TV0001234");
    // Half a line at the right speed and the rest at a wrong one is lost whole.
    bench.Reopen(2);
    // "MODE=" is written raw at the right speed, without waiting for a reply. The rest of the line
    // then comes at index 0, so the modem never hears a whole MODE=BASE.
    bench.port.Write("MODE=", 5);
    bench.Reopen(0);
    bench.Ask("BASE\r\n");
    bench.Reopen(2);
    EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    EXPECT_EQ(bench.modem.State().role, "CLIENT");
}

// Each case sets one fault on a fresh bench, sends one line, and checks the reply and the state.
TEST(SimFaults, EachKnobSpoilsTheAnswerItsOwnWay)
{
    struct Case {
        const char* legend;
        std::function<void(SimFaults&)> set;
        const char* line;
        std::function<void(const std::string& reply, SimBench&)> check;
    } cases[] = {
        {"silent: nothing, and nothing done",
         [](SimFaults& f) { f.silent = true; }, "MODE=BASE\r\n",
         [](const std::string& r, SimBench& b) {
             EXPECT_EQ(r, "");
             EXPECT_EQ(b.modem.State().role, "CLIENT");
             // A silent modem still records the line but neither answers it nor acts on it.
             EXPECT_EQ(b.modem.Lines().back(), "MODE=BASE"); // heard all the same
         }},
        {"garbage: noise, then the answer whole",
         [](SimFaults& f) { f.garbage = true; }, "\r\nDEVICE?\r\n",
         [](const std::string& r, SimBench&) {
             const size_t at = r.find("TELVARION\r\n<OK\r\n");
             ASSERT_NE(at, std::string::npos);
             EXPECT_GT(at, 0u);
             EXPECT_TRUE(AllNoise(r.substr(0, at)));
             EXPECT_EQ(FirstToken(r, {"TELVARION"}), 1);
         }},
        {"every third byte dropped: the token breaks",
         [](SimFaults& f) { f.dropEvery = 3; }, "\r\nDEVICE?\r\n",
         [](const std::string& r, SimBench&) {
             // Every third byte of the whole reply "TELVARION\r\n<OK\r\n" is dropped: the 3rd,
             // 6th, 9th, 12th and 15th, which are L, R, N, < and CR. That leaves "TEVAIO\r\nOK\n".
             EXPECT_EQ(r, "TEVAIO\r\nOK\n");
             EXPECT_EQ(FirstToken(r, {"TELVARION"}), 0);
         }},
        {"doubled first character: the token is missed",
         [](SimFaults& f) { f.doubleFirstChar = true; }, "\r\nDEVICE?\r\n",
         [](const std::string& r, SimBench&) {
             // Only the reply's very first character is doubled. Under the reset rule the second T
             // breaks the match, so "TELVARION" is never completed.
             EXPECT_EQ(r, "TTELVARION\r\n<OK\r\n");
             EXPECT_EQ(FirstToken(r, {"TELVARION"}), 0);
         }},
        {"doubled first character of an acknowledgement",
         [](SimFaults& f) { f.doubleFirstChar = true; }, "#AUTO ON\r\n",
         [](const std::string& r, SimBench& b) {
             EXPECT_EQ(r, "<<OK\r\n");
             EXPECT_EQ(FirstToken(r, {"<OK"}), 0);
             EXPECT_TRUE(b.modem.State().autoConnect); // done, only the answer is spoilt
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimBench bench;
        c.set(bench.modem.Faults());
        const std::string reply = bench.Ask(c.line);
        c.check(reply, bench);
    }
}

TEST(SimFaults, LatencyDelaysEveryReply)
{
    SimBench bench;
    bench.modem.Faults().latencyMs = 700;
    // The check runs twice to show the delay applies to every reply, not only the first.
    for (int i = 0; i < 2; ++i) {
        const int64_t sent = bench.clock.NowUs();
        bench.port.Write("#APN\r\n", 6);
        // CollectTimed returns the reply bytes together with the bench-clock time of each one, in
        // microseconds.
        const SimBench::Timed t = bench.CollectTimed();
        ASSERT_EQ(t.bytes, "+APN:1,5\r\n<OK\r\n");
        // The first byte takes its own 10 bits at 38400 after the latency.
        EXPECT_GE(t.at.front() - sent, 700'000);
        // At 38400 bit/s, 10 bits take about 260 µs, so the first byte lands near 700 260 µs,
        // inside the 1 ms window.
        EXPECT_LT(t.at.front() - sent, 701'000);
    }
}

TEST(SimFaults, UnplugPullsThePortAwayAtTheChosenLine)
{
    SimBench bench;
    // With the limit at 2, the first line is answered, and the second line takes the port away
    // before any reply.
    bench.modem.Faults().unplugAfterLines = 2;
    EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    bench.port.Write("#GETCFG?\r\n", 10);
    uint8_t b;
    // After the unplug, a read returns -1, a write fails, and the port cannot be opened again even
    // after Close.
    EXPECT_EQ(bench.port.Read(&b, 1), -1);
    EXPECT_FALSE(bench.port.Write("#APN\r\n", 6));
    bench.port.Close();
    EXPECT_FALSE(bench.port.Open(1, 2));
}

// refuse= names one command word that the modem then answers with ERROR and does not carry out.
TEST(SimFaults, ARefusedCommandWordIsAnsweredErrorAndChangesNothing)
{
    struct Case {
        const char* legend;
        const char* word;
        std::string line;
        std::function<bool(const ModemState&)> unchanged;
    } cases[] = {
        {"PASSWORD", "PASSWORD", "PASSWORD pw\r\n",
         [](const ModemState& m) { return !m.pendingApnPassword; }},
        {"SAVE", "SAVE", "SAVE\r\n", [](const ModemState& m) { return m.apn == "internet.telv"; }},
        {"#SETBRD", "#SETBRD", "#SETBRD,1,relay.example,2102,abc\r\n",
         [](const ModemState& m) { return m.relay == 0; }},
        {"#SERIE", "#SERIE", "#SERIE TV9\r\n", [](const ModemState& m) { return m.serial == "TV0001234"; }},
        {"SERIE?", "SERIE?", "SERIE?\r\n", [](const ModemState&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimBench bench;
        std::string error;
        ASSERT_TRUE(SimConfig::ApplyAssignment(bench.modem.State(), bench.modem.Faults(),
                                               std::string("refuse=") + c.word, ".", error))
            << error;
        // A pending APN is set first so that SAVE, if it were carried out, would change apn away
        // from internet.telv.
        bench.modem.State().pendingApn = "new.apn";
        EXPECT_EQ(bench.Ask(c.line), "ERROR\r\n");
        EXPECT_TRUE(c.unchanged(bench.modem.State()));
        // Every other line is still answered.
        EXPECT_EQ(bench.Ask("USER u\r\n"), "<OK\r\n");
    }
    ModemState s;
    SimFaults f;
    std::string error;
    // A value with a space in it, or an empty value, is refused as a command word.
    EXPECT_FALSE(SimConfig::ApplyAssignment(s, f, "refuse=APN x", ".", error)) << "one word";
    EXPECT_FALSE(SimConfig::ApplyAssignment(s, f, "refuse=", ".", error));
}

// Each odd input must leave the serial number unchanged and the bench able to answer DEVICE?
// afterwards.
TEST(SimInput, OddInputIsHandledAndTheNextLineStillWorks)
{
    struct Case {
        const char* legend;
        std::string bytes;
        const char* expectInReply; // nullptr: no answer at all
    } cases[] = {
        {"only line ends", "\r\n\r\n\n\r", nullptr},
        {"line far too long", std::string("#SERIE ") + std::string(5000, 'A') + "\r\n", "ERROR"},
        {"control and high bytes", std::string("\x01\xff\x80#GETCFG?\x00", 12) + "\r\n", "ERROR"},
        {"two lines in one write", "#AUTO ON\r\n#AUTO?\r\n", "<OK\r\nON\r\n<OK\r\n"},
        {"bare LF ends a line", "#APN\n", "+APN:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimBench bench;
        const std::string reply = bench.Ask(c.bytes);
        // A null expectation means nothing at all may come back, as with a run of bare line ends.
        if (c.expectInReply) EXPECT_NE(reply.find(c.expectInReply), std::string::npos) << SimText::Escaped(reply);
        else EXPECT_EQ(reply, "");
        // The serial check matters most for the 5000-character #SERIE line, which is answered
        // ERROR and must not be stored.
        EXPECT_EQ(bench.modem.State().serial, "TV0001234");
        EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    }
}

TEST(SimInput, ALineSplitAcrossWritesIsOneLine)
{
    SimBench bench;
    const std::string line = "#GETGGA?\r\n";
    std::string reply;
    // The line is sent one byte per Ask, and the replies are joined. The answer appears only once
    // the line end arrives.
    for (char c : line) reply += bench.Ask(std::string(1, c), 500);
    EXPECT_EQ(reply, "#GETGGA,AUTO,TRIMBLE,COM1\r\n<OK\r\n");
    // All the pieces are joined into one recorded line, stored without its line end.
    EXPECT_EQ(bench.modem.Lines(), std::vector<std::string>{"#GETGGA?"});
}

} // namespace

namespace {
// A refused settings line leaves the modem as it was, and the others still work.
TEST(SimFaults, ARefusedLineIsAnsweredErrorAndChangesNothing)
{
    // A refused entry can be a command word or a longer prefix. "#SETGGA,MANUAL" refuses only
    // manual positions, while "#SETGGA" refuses every #SETGGA line.
    struct Case {
        const char* legend;
        const char* refuse;
        const char* line;
        std::function<bool(const ModemState&)> unchanged;
    } cases[] = {
        {"#SETGGA", "#SETGGA", "#SETGGA,AUTO,TOPCON,COM4\r\n",
         [](const ModemState& s) { return s.gpsSource == "TRIMBLE" && s.baudIndex == 2; }},
        {"manual position", "#SETGGA,MANUAL", "#SETGGA,MANUAL,1.000000,2.000000\r\n",
         [](const ModemState& s) { return s.gpsMode == "AUTO"; }},
        {"#COM", "#COM", "#COM 57600\r\n", [](const ModemState& s) { return s.baudIndex == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ModemState s;
        SimFaults f;
        std::string error;
        // The assignment fills the local state and faults before any bench exists.
        ASSERT_TRUE(SimConfig::ApplyAssignment(s, f, std::string("refuse=") + c.refuse, ".", error));
        SimBench bench(s);
        // SimBench is built from the state alone, so the faults filled by the assignment are
        // copied in afterwards.
        bench.modem.Faults() = f;
        EXPECT_EQ(bench.Ask(c.line), "ERROR\r\n");
        EXPECT_TRUE(c.unchanged(bench.modem.State()));
        // The WAVECOM line is refused only when the whole #SETGGA word is refused. The comparison
        // is on string content, not on pointers.
        EXPECT_EQ(bench.Ask("#SETGGA,AUTO,WAVECOM,COM0\r\n"), c.refuse == std::string("#SETGGA")
                                                                  ? "ERROR\r\n"
                                                                  : "<OK\r\n");
    }
}
} // namespace

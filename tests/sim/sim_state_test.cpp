// What one line changes, later answers report.
#include <gtest/gtest.h>

#include "SimHarness.h"
#include "sim/SimText.h"

namespace {

// Splits the #GETCFG answer at commas. For the default modem, index 0 is CLIENT and index 4 is the
// APN, so "CLIENT,TV0001234,3.0.12,356938035643809,internet.telv,null,null" gives "internet.telv"
// at [4].
std::vector<std::string> CfgFields(SimBench& b) { return FieldsOf(CaptureAfter(b.Ask("#GETCFG?\r\n"), "#GETCFG,"), ","); }

std::string Captured(SimBench& b, const char* line, const char* token) { return CaptureAfter(b.Ask(line), token); }

TEST(SimState, ChangesPersistIntoLaterAnswers)
{
    // One scenario sends its lines in order, then asks the query; the answer's text after token
    // must equal captured exactly, CR LF included.
    struct Case {
        const char* legend;
        std::vector<const char*> lines; // each acknowledged with "<OK"
        const char* query;
        const char* token;
        const char* captured; // the text between token and "<OK\r\n"
    } cases[] = {
        {"server role", {"MODE=BASE\r\n"}, "#GETCFG?\r\n", "#GETCFG,",
         "SERVER,TV0001234,3.0.12,356938035643809,internet.telv,null,null\r\n"},
        {"back to client", {"MODE=BASE\r\n", "MODE=ROVER\r\n"}, "#GETCFG?\r\n", "#GETCFG,",
         "CLIENT,TV0001234,3.0.12,356938035643809,internet.telv,null,null\r\n"},
        {"new serial number", {"#SERIE ZX-42\r\n"}, "SERIE?\r\n", "Serial number:", "ZX-42\r\n"},
        {"serial number wiped", {"#SERIE \r\n"}, "SERIE?\r\n", "Serial number:", "null\r\n"},
        {"apn stored by SAVE", {"APN web.example\r\n", "USER bob\r\n", "PASSWORD s3cret\r\n", "SAVE\r\n"}, "#GETCFG?\r\n",
         "#GETCFG,", "CLIENT,TV0001234,3.0.12,356938035643809,web.example,bob,s3cret\r\n"},
        {"empty apn user is null", {"APN web.example\r\n", "USER \r\n", "PASSWORD \r\n", "SAVE\r\n"}, "#GETCFG?\r\n",
         "#GETCFG,", "CLIENT,TV0001234,3.0.12,356938035643809,web.example,null,null\r\n"},
        {"apn comma splits the fields", {"APN a,b\r\n", "SAVE\r\n"}, "#GETCFG?\r\n", "#GETCFG,",
         "CLIENT,TV0001234,3.0.12,356938035643809,a,b,null,null\r\n"},
        {"apn without SAVE is not stored", {"APN web.example\r\n", "USER bob\r\n"}, "#GETCFG?\r\n", "#GETCFG,",
         "CLIENT,TV0001234,3.0.12,356938035643809,internet.telv,null,null\r\n"},
        {"manual position", {"#SETGGA,MANUAL,41.500000,2.250000\r\n"}, "#GETGGA?\r\n", "#GETGGA,",
         "MANUAL,41.500000,2.250000\r\n"},
        {"manual then automatic", {"#SETGGA,MANUAL,41.500000,2.250000\r\n", "#SETGGA,AUTO,UNKNOWN,COM0\r\n"},
         "#GETGGA?\r\n", "#GETGGA,", "AUTO,UNKNOWN,COM0\r\n"},
        {"relay on", {"#SETBRD,1,relay.kvx.example,2102,abcd1234efgh5\r\n"}, "#GETBRD?\r\n", "#GETBRD,",
         "1,relay.kvx.example,2102\r\n"},
        {"relay off again",
         {"#SETBRD,1,relay.kvx.example,2102,abcd1234efgh5\r\n", "#SETBRD,0,relay.kvx.example,2102,abcd1234efgh5\r\n"},
         "#GETBRD?\r\n", "#GETBRD,", "0,relay.kvx.example,2102\r\n"},
    };
    // Captured answers are compared whole. An APN holding a comma, "a,b", is stored as sent and
    // turns the seven fields of #GETCFG into eight.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Each case gets a fresh bench, so no case sees what an earlier one set.
        SimBench bench;
        // Every setting line must be answered with exactly "<OK\r\n"; streaming the line names the
        // one that was not.
        for (const char* line : c.lines) EXPECT_EQ(bench.Ask(line), "<OK\r\n") << line;
        EXPECT_EQ(Captured(bench, c.query, c.token), c.captured);
    }
}

TEST(SimState, AutoConnectionFollowsItsCommands)
{
    SimBench bench;
    // The expected value is the position of the first token found in the list, counting from 1. A
    // new modem reports OFF (2) until "#AUTO ON".
    EXPECT_EQ(FirstToken(bench.Ask("#AUTO?\r\n"), {"ON", "OFF"}), 2);
    bench.Ask("#AUTO ON\r\n");
    EXPECT_EQ(FirstToken(bench.Ask("#AUTO?\r\n"), {"ON", "OFF"}), 1);
    bench.Ask("#AUTO OFF\r\n");
    EXPECT_EQ(FirstToken(bench.Ask("#AUTO?\r\n"), {"ON", "OFF"}), 2);
}

TEST(SimState, ACasterConnectionIsReportedUntilStopped)
{
    // The modem knows one caster by host, and the #CONNECT below names that same host.
    ModemState s;
    SimCaster c;
    c.host = "caster.example.com";
    s.casters.push_back(c);
    SimBench bench(s);
    EXPECT_TRUE(InOrder(bench.Ask("#CONNECT 2,caster.example.com:2101/RTCM3 bob:pw\r\n"), {"CMD_OK", "<OK"}));
    EXPECT_EQ(FirstToken(bench.Ask("#STCONNECT\r\n"), {"ON", "OFF"}), 1);
    // Splitting at both ',' and ':' yields host, port, mountpoint, user and password: five fields.
    EXPECT_EQ(FieldsOf(Captured(bench, "ADDRSERVER?\r\n", "ADDRSERVER,"), ",:"),
              (std::vector<std::string>{"caster.example.com", "2101", "RTCM3", "bob", "pw"}));

    EXPECT_EQ(bench.Ask("#STOPCONNECTION\r\n"), "<OK\r\n");
    EXPECT_EQ(FirstToken(bench.Ask("#STCONNECT\r\n"), {"ON", "OFF"}), 2);
    // The modem stays set to the caster it had.
    EXPECT_EQ(FieldsOf(Captured(bench, "ADDRSERVER?\r\n", "ADDRSERVER,"), ",:").size(), 5u);

    // #CONNECT2 takes a bare address with no mountpoint or login. Its reply only has to contain OK
    // somewhere, and the address answer then has four fields, two of them null.
    EXPECT_NE(bench.Ask("#CONNECT2 10.1.2.3:5000\r\n").find("OK"), std::string::npos);
    EXPECT_EQ(FirstToken(bench.Ask("#STCONNECT\r\n"), {"ON", "OFF"}), 1);
    EXPECT_EQ(FieldsOf(Captured(bench, "ADDRSERVER?\r\n", "ADDRSERVER,"), ",:"),
              (std::vector<std::string>{"10.1.2.3", "5000", "null", "null"}));
}

// "#COM" is acknowledged at the old speed; from then on only the new one is heard.
TEST(SimState, LineSpeedChangesAfterTheAcknowledgement)
{
    SimBench bench; // 38400
    EXPECT_EQ(bench.Ask("#COM 115200\r\n"), "<OK\r\n");
    // This question is still sent at 38400 after the acknowledgement, so it must get no TELVARION
    // answer.
    EXPECT_EQ(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    // Reopen takes an index into the speed list. Here 4 goes with 115200; the next test pairs 3
    // with 57600.
    bench.Reopen(4);
    EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
}

// Three receivers fix the speed of the modem's PC side; the program reopens its port at it.
TEST(SimState, ReceiverChoiceSetsTheLineSpeed)
{
    // The expected speed index for each receiver line: QB-318 gives 0, TRIMBLE 2 and TOPCON 4.
    // WAVECOM, UNKNOWN and a manual position leave the 3 the modem already had.
    struct Case {
        const char* line;
        int baudIndex;
    } cases[] = {
        {"#SETGGA,AUTO,QB-318,COM0\r\n", 0},  {"#SETGGA,AUTO,TRIMBLE,COM3\r\n", 2},
        {"#SETGGA,AUTO,TOPCON,COM4\r\n", 4},  {"#SETGGA,AUTO,WAVECOM,COM0\r\n", 3},
        {"#SETGGA,AUTO,UNKNOWN,COM0\r\n", 3}, {"#SETGGA,MANUAL,41.500000,2.250000\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ModemState s;
        s.baudIndex = 3; // set with "#COM 57600" before
        SimBench bench(s);
        EXPECT_EQ(bench.Ask(c.line), "<OK\r\n");
        // Reopening at the expected index and hearing TELVARION shows the modem moved to that
        // speed.
        bench.Reopen(c.baudIndex);
        EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    }
}

TEST(SimState, ResetRestartsTheModemAndDropsUnsavedValues)
{
    ModemState s;
    // rebootMs sets how long the modem stays deaf after RESET; the bench waits it out below.
    s.rebootMs = 3000;
    s.autoConnect = true;
    s.srvAddress = "caster.example.com";
    s.srvPort = "2101";
    SimBench bench(s);
    bench.Ask("APN lost.example\r\n");
    // The acknowledgement must come within 500 ms, before the restart silences the modem.
    EXPECT_EQ(bench.Ask("RESET\r\n", 500), "<OK\r\n");
    // Deaf while it starts again.
    EXPECT_EQ(bench.Ask("\r\nDEVICE?\r\n", 500), "");
    // Waits the full rebootMs on the bench's clock before asking again.
    bench.clock.Sleep(3000);
    EXPECT_NE(bench.Ask("\r\nDEVICE?\r\n").find("TELVARION"), std::string::npos);
    // SAVE after the restart stores what the modem now holds. The APN is the default internet.telv
    // again, so "lost.example", set but never saved, was dropped.
    bench.Ask("SAVE\r\n");
    EXPECT_EQ(CfgFields(bench)[4], "internet.telv");
    // With automatic connection on it links itself to its caster after the start.
    EXPECT_EQ(FirstToken(bench.Ask("#STCONNECT\r\n"), {"ON", "OFF"}), 1);
}

TEST(SimState, SignalReportsAndOtherRepliesFollowTheState)
{
    ModemState s;
    s.apnState = 1;
    s.simState = 0;
    s.signal = 4;
    s.publicIp = "83.44.10.2";
    SimBench bench(s);
    // Each reply is built from the state: apnState 1 and simState 0 give "1,0", signal 4 gives
    // "4", and publicIp is echoed.
    EXPECT_EQ(Captured(bench, "#APN\r\n", "+APN:"), "1,0\r\n");
    EXPECT_EQ(Captured(bench, "#SIGNALONCE\r\n", "+SIGNAL:"), "4\r\n");
    EXPECT_EQ(Captured(bench, "IP?\r\n", "IP,"), "83.44.10.2\r\n");
    bench.Ask("#SIGNAL OFF\r\n");
    // The command's effect is checked in the state itself rather than through a later reply.
    EXPECT_FALSE(bench.modem.State().signalReports);
}

} // namespace

// The fetch through the modem on a memory line and virtual time: the lines sent, the waits,
// what the user is told for each way it ends, and the table left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "caster/ScriptedModem.h"
#include "caster/SourceTable.h"

namespace {
// The token that ends a listing; a fetch that sees it counts as complete even without the closing
// lines that follow.
const std::string kEnd = "ENDSOURCETABLE\r\n";
// The closing lines sent after the table; the fetch logs waiting for "SHUTDOWN" and then for "<OK"
// after the end token.
const std::string kClosing = "SHUTDOWN\r\n<OK\r\n";

// One STR record of 17 fields after "STR". The default format begins with R, so the record is
// kept. Field 12 is "0" and field 15 is "B", and the 15th ";" closes the record.
std::string Str(const std::string& mp, const std::string& fmt = "RTCM 3.2")
{
    return "STR;" + mp + ";" + mp + " id;" + fmt + ";1004(1);2;GPS;NET;ESP;40.4;-3.7;1;0;GEN;none;B;N;9600\r\n";
}

// Reads the file in binary so the CR LF pairs reach the fetch unchanged. A missing file fails the
// test through EXPECT_TRUE but still returns an empty string, so the test goes on.
std::string ReadFile(const std::string& name)
{
    std::ifstream in(std::string(TELV_TESTDATA) + "/sourcetables/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only the first m_SourceCount entries are read. A count below the vector's size would hide the
// rest, so other tests also check the count and the size.
std::vector<std::string> Mountpoints(const DeviceSession& s)
{
    std::vector<std::string> out;
    for (int i = 0; i < s.m_SourceCount; ++i) out.push_back(s.m_Source[size_t(i)].m_Mountpoint.str());
    return out;
}

} // namespace

// The caster entry's version alone picks the form of the #LIST line that follows "#SIGNAL OFF".
TEST(FetchSourceTable, ListLineByProtocol)
{
    struct Case {
        const char* legend;
        std::string version;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"NTRIP 1.0", "1", "#LIST 1,caster.example.net:2101\r\n"},
        {"NTRIP 2.0", "2", "#LIST 2,caster.example.net:2101\r\n"},
        {"IBSS: organization host, device user, credentials from the entry", "3",
         "#LIST 2,caster.example.net.ibss.trimbleos.com:2101 rover.caster.example.net:secret\r\n"},
        {"any other version: no digit", "7", "#LIST caster.example.net:2101\r\n"},
        {"empty version: no digit", "", "#LIST caster.example.net:2101\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CasterBench b;
        b.SetCaster("caster.example.net", "2101", c.version, "0");
        // "SIGNAL OFF" must be confirmed before any list line is sent; without this answer the
        // fetch stops with "Error 1".
        b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
        b.modem.On("#LIST", {{"CMD_OK\r\n" + Str("MP1") + kEnd + kClosing}});
        EXPECT_TRUE(FetchSourceTable(b.s, &b.window));
        // Exactly these two lines are written, so neither line was resent once it was answered.
        EXPECT_EQ(b.port.Written(), "#SIGNAL OFF\r\n" + c.line);
        EXPECT_EQ(Mountpoints(b.s), std::vector<std::string>{"MP1"});
        // A successful fetch puts up no message box.
        EXPECT_TRUE(b.backend.Boxes().empty());
    }
}

// The mountpoints a rover keeps, read off the files by hand (STR records of an RTCM or CMR
// format, in file order).
TEST(FetchSourceTable, RealTablesThroughTheModemGiveTheirRecords)
{
    struct Case {
        const char* file;
        std::vector<std::string> mountpoints;
    };
    const Case cases[] = {
        {"06-gpsd-sapos-adv-v1-headers.txt", {"VRS_3_2G", "MAC_3_2G", "FKP_3_2G", "EPS"}},
        {"07-mncors-trimble-pivot-cmr.txt",
         {"AGCMRP", "AGCMRX", "AGRTCM31", "CMR_Plus_NAD83(1996)", "CMR_Plus_NAD83(2011)",
          "CMRx_NAD83(1996)", "CMRx_NAD83(2011)", "RTCM_23_NAD83(2011)", "RTCM_31_NAD83(1996)",
          "RTCM_31_NAD83(2011)", "RTCM_34_NAD83(1996)", "RTCM_34_NAD83(2011)", "AGRTCM34"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string table = ReadFile(c.file);
        CasterBench b;
        // Bytes reach the port at the modelled line rate rather than all at once, so the read loop
        // sees the table arrive over virtual time.
        b.port.SetLineRate(true);
        b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
        // The chunks are delivered at 0, 400 and 900 ms of virtual time after the #LIST line.
        b.modem.On("#LIST", {{"CMD_OK\r\n"}, {table, 400}, {kClosing, 900}});
        EXPECT_TRUE(FetchSourceTable(b.s, &b.window));
        EXPECT_EQ(Mountpoints(b.s), c.mountpoints);
        EXPECT_EQ(size_t(b.s.m_SourceCount), c.mountpoints.size());
        // The vector holds exactly the counted records, with no spare slots left behind.
        EXPECT_EQ(size_t(b.s.m_SourceCount), b.s.m_Source.size());
        // One debug line for each stage, from the modem's acknowledgement through the closing
        // "<OK".
        for (const char* line : {"CMD_OK received\r\n", "Waiting for SOURCETABLE\r\n",
                                 "LIST: Waiting for SHUTDOWN...\r\n", "LIST: SHUTDOWN Found!!\r\n",
                                 "LIST: Waiting for <OK...\r\n", "LIST: OK Found!!\r\n"})
            EXPECT_TRUE(DebugOut::Contains(line)) << line;
        EXPECT_TRUE(b.backend.Boxes().empty());
    }
}

TEST(FetchSourceTable, EachWayItEndsAndWhatTheUserIsTold)
{
    struct Case {
        const char* legend;
        // An empty list means the modem never answers that line.
        std::vector<Chunk> signalOff; // answer to "#SIGNAL OFF"
        std::vector<Chunk> list;      // answer to the "#LIST" line
        bool ok;
        std::string message; // "" = none
        std::vector<std::string> kept;
        int listSends;
        std::string debugLine; // one of the lines it must write
    };
    const std::vector<Chunk> signalOk = {{"SIGNAL OFF\r\n<OK\r\n"}};
    const std::vector<Case> cases = {
        {"SIGNAL OFF never confirmed: six sends, no listing", {}, {}, false, "Error 1", {}, 0, ""},
        {"CMD_ERROR to the list line: not retried", signalOk, {{"CMD_ERROR\r\n"}}, false,
         "Error 2", {}, 1, "CMD_ERROR received or TIMEOUT\r\n"},
        {"no answer to the list line: two sends", signalOk, {}, false, "Error 2", {}, 2,
         "CMD_ERROR received or TIMEOUT\r\n"},
        {"ERROR 4_1 after records", signalOk, {{"CMD_OK\r\n" + Str("A") + "ERROR 4_1\r\n"}},
         false, "Server is not responding.\r\nPlease check your Server settings", {"A"}, 1, ""},
        {"ERROR 4_2 at once", signalOk, {{"CMD_OK\r\nERROR 4_2\r\n"}}, false,
         "Connection not authorized.\r\nPlease check your User and Password", {}, 1, ""},
        {"ERROR 5 inside a mountpoint name", signalOk,
         {{"CMD_OK\r\n" + Str("A") + "STR;BAD ERROR 5;x;RTCM3;"}}, false,
         "Connection Error.\r\nPlease try again.", {"A"}, 1, ""},
        {"the stream stops before its end: Error 2 and an empty table", signalOk,
         {{"CMD_OK\r\n" + Str("A") + Str("B")}}, false, "Error 2", {}, 1, ""},
        {"a table without the closing lines still succeeds", signalOk,
         {{"CMD_OK\r\n" + Str("A") + kEnd}}, true, "", {"A"}, 1, "LIST: SHUTDOWN Not Found!!\r\n"},
        {"ENDSOURCETABLE mid-record: success without it", signalOk,
         {{"CMD_OK\r\n" + Str("A") + "STR;B;b;RTCM3;x;" + kEnd + kClosing}}, true, "", {"A"}, 1,
         "LIST: OK Found!!\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CasterBench b;
        // The same bench serves every case; only the scripted answers and the expected outcome
        // change.
        b.modem.On("#SIGNAL OFF", c.signalOff);
        b.modem.On("#LIST", c.list);
        // A table left by an earlier fetch is never shown again.
        b.s.m_Source.resize(3);
        b.s.m_SourceCount = 3;
        EXPECT_EQ(FetchSourceTable(b.s, &b.window), c.ok);
        const auto boxes = b.backend.Boxes();
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            // A failure shows exactly one box with the caption "ERROR", owned by the window passed
            // to the fetch.
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.message);
            EXPECT_EQ(boxes[0].caption, "ERROR");
            EXPECT_EQ(boxes[0].owner, &b.window);
        }
        EXPECT_EQ(Mountpoints(b.s), c.kept);
        // Six sends when the confirmation never comes, one otherwise.
        EXPECT_EQ(b.modem.Count("#SIGNAL OFF"), c.signalOff.empty() ? 6 : 1);
        EXPECT_EQ(b.modem.Count("#LIST"), c.listSends);
        if (!c.debugLine.empty()) {
            EXPECT_TRUE(DebugOut::Contains(c.debugLine)) << c.debugLine;
        }
        // The cursor is back where the caller had it.
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    }
}

// Each silence of 8 s costs one failed read (five one-byte reads, a second apart); the fifth
// ends the fetch, whatever came before.
TEST(FetchSourceTable, FourLongSilencesAreWaitedOutAFifthEndsTheFetch)
{
    for (int silences : {4, 5}) {
        SCOPED_TRACE(silences);
        CasterBench b;
        // The first record and CMD_OK arrive at once.
        std::vector<Chunk> list = {{"CMD_OK\r\n" + Str("A"), 0}};
        // Each later chunk comes 8000 ms after the one before. With four silences they arrive at
        // 8300, 16300, 24300 and 32300 ms, and the end token comes with the last of them.
        int at = 300;
        for (int i = 0; i < silences; ++i) {
            at += 8000;
            list.push_back({Str("S" + std::to_string(i)), at});
        }
        list.push_back({kEnd + kClosing, at});
        // The fifth silence comes before the end token.
        if (silences == 5) list.back().atMs = at + 100000;
        b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
        b.modem.On("#LIST", list);
        const int64_t start = b.clock.NowMs();
        const bool ok = FetchSourceTable(b.s, &b.window);
        const int64_t elapsed = b.clock.NowMs() - start;
        if (silences == 4) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(Mountpoints(b.s), (std::vector<std::string>{"A", "S0", "S1", "S2", "S3"}));
            EXPECT_TRUE(b.backend.Boxes().empty());
            // All four silences were waited out: at least 32000 ms.
            EXPECT_GE(elapsed, 4 * 8000);
        } else {
            EXPECT_FALSE(ok);
            // Giving up after the fifth failed read empties the table, including the records
            // already read.
            EXPECT_EQ(b.s.m_SourceCount, 0);
            EXPECT_TRUE(b.s.m_Source.empty());
            EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{"Error 2"});
            // Five failed reads of 7.5 s each, and no more: the end 100 s later is not awaited.
            EXPECT_GE(elapsed, 4 * 8000 + 7500);
            EXPECT_LT(elapsed, 4 * 8000 + 7500 + 3000);
        }
    }
}

TEST(FetchSourceTable, WithoutACurrentCasterNothingIsSent)
{
    CasterBench b;
    // With no current caster the fetch fails before touching the port, and it shows the no-caster
    // message.
    b.s.m_CasterConfig.m_HasCurrent = 0;
    EXPECT_FALSE(FetchSourceTable(b.s, &b.window));
    EXPECT_EQ(b.port.Written(), "");
    EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{CasterMsg::kNoCaster});
}

// A large caster at the line rate: every record is kept, the window is repainted now and
// then while the bytes trickle in, not once per record.
TEST(FetchSourceTable, LargeTableAtLineRateRepaintsAFewTimesASecond)
{
    CasterBench b;
    b.port.SetLineRate(true);
    std::string table = "SOURCETABLE 200 OK\r\n";
    // Two thousand kept records after a header line; none is dropped, so the count must reach
    // 2000.
    for (int i = 0; i < 2000; ++i) table += Str("MP" + std::to_string(i));
    b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
    b.modem.On("#LIST", {{"CMD_OK\r\n"}, {table + kEnd + kClosing, 400}});
    const int64_t start = b.clock.NowMs();
    ASSERT_TRUE(FetchSourceTable(b.s, &b.window));
    const int64_t elapsedMs = b.clock.NowMs() - start;
    EXPECT_EQ(b.s.m_SourceCount, 2000);
    EXPECT_EQ(b.s.m_Source.back().m_Mountpoint.str(), "MP1999");
    // The table's bytes need about (size × 10 bits / 115200) seconds on the line.
    const int64_t lineMs = int64_t(table.size()) * 10 * 1000 / 115200;
    EXPECT_GE(elapsedMs, lineMs);
    const int repaints = b.backend.Repaints();
    // At least one repaint per second of line time, and at most one per 250 ms of elapsed time
    // plus two. This rules out a repaint for every record.
    EXPECT_GE(repaints, int(lineMs / 1000));
    EXPECT_LE(repaints, int(elapsedMs / 250) + 2);
}

TEST(FetchSourceTable, CursorBreakKeepsTheNormalCursorForTheChooser)
{
    CasterBench b;
    b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
    b.modem.On("#LIST", {{"CMD_OK\r\n" + Str("A") + kEnd + kClosing}});
    // The caller's pause raises the wait-cursor depth to 1 before the fetch.
    WaitCursor pause; // what the caller's pause put up
    ASSERT_EQ(b.backend.WaitCursorDepth(), 1);
    {
        // Passed to the fetch, the break keeps the depth at 0 while the fetch runs. Once its scope
        // closes, the caller's depth of 1 returns.
        CursorBreak normal;
        ASSERT_TRUE(FetchSourceTable(b.s, &b.window, &normal));
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    }
    EXPECT_EQ(b.backend.WaitCursorDepth(), 1);
    // Only the caller's own Restore takes the cursor back to 0.
    pause.Restore();
    EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
}

// A stream that never brings its end token is given up far above any real table, as a failed
// listing: nothing after it is awaited, and the user is told "Error 2".
TEST(FetchSourceTable, AStreamWithoutEndIsGivenUpAtItsBound)
{
    struct Case {
        const char* legend;
        // A factory builds each case's chunk list when the case runs.
        std::function<std::vector<Chunk>()> stream;
        int64_t minMs, maxMs; // virtual time the fetch took
    };
    const std::vector<Case> cases = {
        {"more than 16 MB without a record",
         [] {
             std::vector<Chunk> c = {{"CMD_OK\r\n"}};
             // Seventeen chunks of 1 MiB of 'x' at time 0 pass the 16 MB bound without a single
             // record, so the bound is reached quickly.
             const std::string mb(1 << 20, 'x');
             for (int i = 0; i < 17; ++i) c.push_back({mb, 0});
             c.push_back({kEnd + kClosing, 0});
             return c;
         },
         0, 60000},
        {"a record every 5 s for more than 30 minutes",
         [] {
             std::vector<Chunk> c = {{"CMD_OK\r\n"}};
             // Four hundred records, one every 5000 ms, would take 2,000,000 ms, beyond 30
             // minutes. The fetch must stop between 30 and 31 minutes of virtual time.
             for (int i = 1; i <= 400; ++i) c.push_back({Str("T" + std::to_string(i)), i * 5000});
             c.push_back({kEnd + kClosing, 401 * 5000});
             return c;
         },
         30 * 60 * 1000, 31 * 60 * 1000},
        {"more than 50,000 records",
         [] {
             std::string block;
             // A block of 1000 records, all with mountpoint "M"; 51 blocks make 51,000 records,
             // past the 50,000 bound.
             for (int i = 0; i < 1000; ++i) block += Str("M");
             std::vector<Chunk> c = {{"CMD_OK\r\n"}};
             for (int i = 0; i < 51; ++i) c.push_back({block, 0});
             c.push_back({kEnd + kClosing, 0});
             return c;
         },
         0, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CasterBench b;
        b.modem.On("#SIGNAL OFF", {{"SIGNAL OFF\r\n<OK\r\n"}});
        b.modem.On("#LIST", c.stream());
        const int64_t start = b.clock.NowMs();
        EXPECT_FALSE(FetchSourceTable(b.s, &b.window));
        const int64_t elapsed = b.clock.NowMs() - start;
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{"Error 2"});
        // The bound ends the fetch as a failed listing. The closing lines are never awaited, so
        // "Waiting for SHUTDOWN" must not appear.
        EXPECT_TRUE(DebugOut::Contains("LIST: table too long, given up\r\n"));
        EXPECT_FALSE(DebugOut::Contains("LIST: Waiting for SHUTDOWN...\r\n"));
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LE(elapsed, c.maxMs);
        // Counting stops near the bound, at no more than 50,001 records.
        EXPECT_LE(b.s.m_SourceCount, 50001);
    }
}

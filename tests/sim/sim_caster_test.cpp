// Casters through the modem: source tables relayed at the line rate, list and connect outcomes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "SimHarness.h"
#include "platform/Text.h"
#include "sim/SimTables.h"
#include "sim/SimText.h"

namespace {

// Binary mode keeps every CR LF, so relayed bytes can be compared with the file exactly. A missing
// file yields an empty string, which callers assert against.
std::string ReadTable(const char* name)
{
    std::ifstream in(std::string(TELV_TESTDATA) + "/sourcetables/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// This fills in the host that every test line addresses, so a caster given only a table or a mode
// can still be reached. The rest of the ModemState stays at its defaults.
ModemState OneCaster(SimCaster c)
{
    if (c.host.empty()) c.host = "caster.example.com";
    ModemState s;
    s.casters.push_back(std::move(c));
    return s;
}

// The relayed table: what lies between "CMD_OK\r\n" and the modem's closing lines.
std::string Relayed(const std::string& reply)
{
    // The table is bounded by the first CMD_OK and the last closing pair, so a table that itself
    // contains SHUTDOWN lines is still cut at the real end.
    const size_t from = reply.find("CMD_OK\r\n");
    const size_t to = reply.rfind("SHUTDOWN\r\n<OK\r\n");
    if (from == std::string::npos || to == std::string::npos) return {};
    // 8 is the length of CMD_OK followed by CR LF. For example, CMD_OK at 0 and the closing pair
    // at 108 give the 100 bytes from 8 to 107.
    return reply.substr(from + 8, to - from - 8);
}

// Each file is relayed through #LIST byte for byte, and its timing must match the serial line at
// the chosen baud index.
TEST(SimCasterList, RealTablesAreRelayedWholeAtTheLineRate)
{
    struct Case {
        const char* file;
        int baudIndex;
    } cases[] = {
        {"04-millipede-cas-net-only.txt", 4},
        {"06-gpsd-sapos-adv-v1-headers.txt", 4},
        {"07-mncors-trimble-pivot-cmr.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string table = ReadTable(c.file);
        ASSERT_FALSE(table.empty());
        SimCaster caster;
        caster.sourceTable = table;
        ModemState s = OneCaster(caster);
        s.baudIndex = c.baudIndex;
        SimBench bench(s);
        bench.port.Write("#LIST 1,caster.example.com:2101\r\n", 34);
        const SimBench::Timed t = bench.CollectTimed();
        EXPECT_EQ(Relayed(t.bytes), table);

        // first is the table's first byte and last its final byte in the timed capture. The
        // assertion keeps indexing in range if the reply was cut short.
        const size_t first = t.bytes.find("CMD_OK\r\n") + 8;
        const size_t last = first + table.size() - 1;
        ASSERT_LT(last, t.at.size());
        const double seconds = double(t.at[last] - t.at[first]) / 1e6;
        // The expected time is ten bit times per byte over size minus 1 intervals. For example, an
        // 11521-byte table at 115200 should span 11520*10/115200 = 1 s, and the measured ratio
        // must lie within 0.1 %.
        const double lineRate = double(table.size() - 1) * 10 / BaudRateOf(c.baudIndex);
        EXPECT_NEAR(seconds / lineRate, 1.0, 0.001);
        // The closing lines follow the table's last line.
        EXPECT_TRUE(InOrder(t.bytes.substr(last), {"SHUTDOWN", "<OK"}));
    }
}

// Four 8 s gaps must each appear once, at record boundaries, while the table still arrives whole.
// The 2000-record case shows that no drift builds up over a long stream.
TEST(SimCasterList, SilencesInsideTheStreamLastAsLongAsAsked)
{
    struct Case {
        const char* legend;
        std::string table;
        int baudIndex;
    } cases[] = {
        {"real table at 38400", ReadTable("07-mncors-trimble-pivot-cmr.txt"), 2},
        {"2000 records at 115200", SimTables::Synthetic(2000), 4}, // long enough for any drift to show
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimCaster caster;
        caster.sourceTable = c.table;
        caster.gapsMs = {8000, 8000, 8000, 8000};
        ModemState s = OneCaster(caster);
        s.baudIndex = c.baudIndex;
        SimBench bench(s);
        bench.port.Write("#LIST 2,caster.example.com:2101\r\n", 34);
        // Collection waits for 10 s of quiet, because the 1.5 s default would end the capture at
        // the first 8 s gap.
        const SimBench::Timed t = bench.CollectTimed(10000);
        EXPECT_EQ(Relayed(t.bytes), caster.sourceTable);
        int silences = 0;
        for (size_t i = 1; i < t.at.size(); ++i) {
            const int64_t gap = t.at[i] - t.at[i - 1];
            // Any interval above 1 s counts as a silence, since ordinary byte spacing at these
            // rates is far shorter.
            if (gap > 1'000'000) {
                ++silences;
                // The silence plus the next byte's own time on the line, to the millisecond.
                EXPECT_NEAR(double(gap), 8'000'000.0, 1000.0);
                EXPECT_EQ(t.bytes[i - 1], '\n'); // between records, not inside one
            }
        }
        EXPECT_EQ(silences, 4);
    }
}

// Each row gets a fresh bench, so the outcome of one row cannot leak into the next. The listed
// tokens must appear in order and the absent ones not at all.
TEST(SimCasterList, OutcomesOfAListing)
{
    const std::string table = SimTables::Synthetic(40);
    struct Case {
        const char* legend;
        SimCaster::List list;
        const char* line;
        std::vector<std::string_view> tokens;
        std::vector<std::string_view> absent;
    } cases[] = {
        {"table", SimCaster::List::Table, "#LIST caster.example.com:2101\r\n",
         {"CMD_OK", "STR;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}, {"ERROR"}},
        {"refused line", SimCaster::List::CmdError, "#LIST caster.example.com:2101\r\n", {"CMD_ERROR"}, {"CMD_OK", "STR;"}},
        {"caster not responding", SimCaster::List::Error4_1, "#LIST caster.example.com:2101\r\n",
         {"CMD_OK", "ERROR 4_1"}, {"STR;"}},
        {"credentials refused", SimCaster::List::Error4_2, "#LIST caster.example.com:2101\r\n",
         {"CMD_OK", "ERROR 4_2"}, {"STR;"}},
        {"connection error", SimCaster::List::Error5, "#LIST caster.example.com:2101\r\n", {"CMD_OK", "ERROR 5"},
         {"STR;"}},
        {"link dies mid-stream", SimCaster::List::SilentMidStream, "#LIST caster.example.com:2101\r\n",
         {"CMD_OK", "STR;"}, {"ENDSOURCETABLE", "SHUTDOWN", "<OK"}},
        {"unknown host", SimCaster::List::Table, "#LIST other.example.com:2101\r\n", {"CMD_OK", "ERROR 4_1"},
         {"STR;"}},
        {"nobody on that port", SimCaster::List::Table, "#LIST caster.example.com:2102\r\n", {"CMD_OK", "ERROR 4_1"},
         {"STR;"}},
        {"no port", SimCaster::List::Table, "#LIST caster.example.com\r\n", {"CMD_ERROR"}, {"CMD_OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimCaster caster;
        caster.sourceTable = table;
        caster.list = c.list;
        SimBench bench(OneCaster(caster));
        const std::string reply = bench.Ask(c.line, 5000);
        EXPECT_TRUE(InOrder(reply, c.tokens)) << SimText::Escaped(reply.substr(0, 200));
        for (std::string_view a : c.absent) EXPECT_EQ(reply.find(a), std::string::npos) << a;
        // A stream that dies early must also be shorter than the table, so a table relayed whole
        // would fail this row.
        if (c.list == SimCaster::List::SilentMidStream) {
            EXPECT_LT(reply.size(), table.size());
        }
    }
}

// accepted chooses CMD_OK or CMD_ERROR as the reply's first token. outcome is then read from the
// rest of the reply.
TEST(SimCasterConnect, OutcomesOfAConnection)
{
    struct Case {
        const char* legend;
        SimCaster caster;
        const char* line;
        bool accepted;     // CMD_OK rather than CMD_ERROR
        int outcome;       // the program's reading: 1 <OK, 2..5 ERROR 4_1, 4_2, 4_3, 5, 0 none
    };
    auto caster = [](SimCaster::Connect connect) {
        SimCaster c;
        c.host = "caster.example.com";
        c.connect = connect;
        c.sourceTable = SimTables::Synthetic(5);
        return c;
    };
    // guarded needs the user and password set here. listed accepts only mountpoints in its
    // five-record table, so SIM00004 connects and NOPE gets ERROR 4_3.
    SimCaster guarded = caster(SimCaster::Connect::Ok);
    guarded.user = "bob";
    guarded.password = "pw";
    SimCaster listed = caster(SimCaster::Connect::Ok);
    listed.checkMountpoint = true;
    const Case cases[] = {
        {"connected", caster(SimCaster::Connect::Ok), "#CONNECT 1,caster.example.com:2101/SIM00001\r\n", true, 1},
        {"refused line", caster(SimCaster::Connect::CmdError), "#CONNECT 1,caster.example.com:2101/SIM00001\r\n", false, 0},
        {"not responding", caster(SimCaster::Connect::Error4_1), "#CONNECT caster.example.com:2101/SIM00001\r\n", true, 2},
        {"credentials refused", caster(SimCaster::Connect::Error4_2), "#CONNECT caster.example.com:2101/X a:b\r\n", true, 3},
        {"mountpoint refused", caster(SimCaster::Connect::Error4_3), "#CONNECT 2,caster.example.com:2101/X\r\n", true, 4},
        {"connection error", caster(SimCaster::Connect::Error5), "#CONNECT 2,caster.example.com:2101/X\r\n", true, 5},
        {"caster never answers", caster(SimCaster::Connect::Silent), "#CONNECT 2,caster.example.com:2101/X\r\n", true, 0},
        {"right credentials", guarded, "#CONNECT 2,caster.example.com:2101/SIM00001 bob:pw\r\n", true, 1},
        {"wrong password", guarded, "#CONNECT 2,caster.example.com:2101/SIM00001 bob:nope\r\n", true, 3},
        {"no credentials", guarded, "#CONNECT 2,caster.example.com:2101/SIM00001\r\n", true, 3},
        {"listed mountpoint", listed, "#CONNECT 2,caster.example.com:2101/SIM00004\r\n", true, 1},
        {"unlisted mountpoint", listed, "#CONNECT 2,caster.example.com:2101/NOPE\r\n", true, 4},
        {"unknown host", caster(SimCaster::Connect::Ok), "#CONNECT 2,nowhere.example:2101/SIM00001\r\n", true, 2},
        {"no mountpoint", caster(SimCaster::Connect::Ok), "#CONNECT 2,caster.example.com:2101\r\n", false, 0},
        {"credentials without colon", caster(SimCaster::Connect::Ok), "#CONNECT caster.example.com:2101/X bob\r\n", false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimBench bench(OneCaster(c.caster));
        // Collection waits for 61 s of quiet, so the silent-caster case ends with no outcome token
        // and reads as 0.
        const std::string reply = bench.Ask(c.line, 61000);
        ASSERT_EQ(FirstToken(reply, {"CMD_OK", "CMD_ERROR"}), c.accepted ? 1 : 2) << SimText::Escaped(reply);
        // Skipping past the first line end keeps the acceptance line out of the outcome scan.
        const std::string after = reply.substr(reply.find("\r\n") + 2);
        // FirstToken returns the 1-based position of the first token completed, which lines up
        // with the outcome numbering in Case. A follow-up #STCONNECT must read ON only when
        // outcome is 1.
        EXPECT_EQ(FirstToken(after, {"<OK", "ERROR 4_1", "ERROR 4_2", "ERROR 4_3", "ERROR 5"}), c.outcome)
            << SimText::Escaped(reply);
        // Only a confirmed connection is reported as running.
        EXPECT_EQ(FirstToken(bench.Ask("#STCONNECT\r\n"), {"ON", "OFF"}), c.outcome == 1 ? 1 : 2);
    }
}

// A bare file gains the header line and the trailing ENDSOURCETABLE CR LF (16 bytes). A file that
// is already a full reply comes back unchanged.
TEST(SimCasterTables, CasterReplyAddsWhatAFileLacksAndKeepsARealReply)
{
    const std::string bare = ReadTable("04-millipede-cas-net-only.txt");
    const std::string wrapped = SimTables::CasterReply(bare);
    // rfind at position 0 tests whether the reply starts with the header.
    EXPECT_EQ(wrapped.rfind("SOURCETABLE 200 OK\r\n", 0), 0u);
    EXPECT_NE(wrapped.find(bare), std::string::npos);
    EXPECT_EQ(wrapped.substr(wrapped.size() - 16), "ENDSOURCETABLE\r\n");
    const std::string real = ReadTable("06-gpsd-sapos-adv-v1-headers.txt");
    EXPECT_EQ(SimTables::CasterReply(real), real);
}

TEST(SimCasterTables, SyntheticTableHasEveryRecordARoverKeeps)
{
    // Every STR record needs at least 16 fields and a mountpoint SIMnnnnn numbered from 1. Field 3
    // must start with R or C, so all 2000 records count as kept.
    const std::string table = SimTables::Synthetic(2000);
    int str = 0, kept = 0;
    std::istringstream in(table);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("STR;", 0) != 0) continue;
        ++str;
        const std::vector<std::string> f = SimText::Split(line, ';');
        ASSERT_GE(f.size(), 16u) << line;
        if (!f[3].empty() && (f[3][0] == 'R' || f[3][0] == 'C')) ++kept;
        EXPECT_EQ(f[1], Text::Format("SIM%05d", str));
    }
    EXPECT_EQ(str, 2000);
    EXPECT_EQ(kept, 2000);
    EXPECT_EQ(table.substr(table.size() - 16), "ENDSOURCETABLE\r\n");
    // The last mountpoint is SIM02000, so SIM02001 is one past the end.
    EXPECT_TRUE(SimTables::HasMountpoint(table, "SIM02000"));
    EXPECT_FALSE(SimTables::HasMountpoint(table, "SIM02001"));

    // A large table at 115200 takes its bytes' time on the line and no more.
    SimCaster caster;
    caster.sourceTable = table;
    ModemState s = OneCaster(caster);
    s.baudIndex = 4;
    SimBench bench(s);
    bench.port.Write("#LIST 2,caster.example.com:2101\r\n", 34);
    const SimBench::Timed t = bench.CollectTimed();
    ASSERT_EQ(Relayed(t.bytes), table);
    const size_t first = t.bytes.find("CMD_OK\r\n") + 8, last = first + table.size() - 1;
    const double seconds = double(t.at[last] - t.at[first]) / 1e6;
    // This is the same line-rate check as for the real tables, at 115200, which baud index 4
    // selects.
    EXPECT_NEAR(seconds / (double(table.size() - 1) * 10 / 115200), 1.0, 0.001);
}

} // namespace

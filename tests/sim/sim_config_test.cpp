// The state file and --set settings of telvarion-sim.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>

#include "SimHarness.h"
#include "sim/SimConfig.h"
#include "sim/SimTables.h"
#include "support/TempDir.h"

namespace {

// Loads a state file from a temporary directory and checks where each key lands. The file holds a
// comment line, a blank line, spaces around one "=", an empty value and a CR LF line end, and all
// of them are accepted. Each caster.* line applies to the caster opened by the most recent caster=
// line, so records, list, user and password all go to the second caster.
TEST(SimConfig, AStateFileSetsTheModem)
{
    TempDir dir;
    // The table file holds a single STR row and no ENDSOURCETABLE line, and it is named without a
    // directory in caster.table, next to the state file.
    dir.Write("tiny.txt", "STR;TINY;Tiny;RTCM 3.2;1005;2;GPS;NET;ESP;41.0;2.0;1;0;GEN;none;N;N;0;\r\n");
    const std::string file = dir.Write("modem.state",
                                       "# a base station\n"
                                       "role=SERVER\n"
                                       "serial = ZX-1\n"
                                       "apn_user=\n"
                                       "baud=115200\n"
                                       "engine_baud=9600\n"
                                       "auto=on\n"
                                       "signal=-1\n"
                                       "gps_mode=MANUAL\n"
                                       "\n"
                                       "latency_ms=250\r\n"
                                       "double_first=yes\n"
                                       "otap=failed\n"
                                       "caster=caster.example.com:2101\n"
                                       "caster.table=tiny.txt\n"
                                       "caster.connect=error4_3\n"
                                       "caster.gaps_ms=8000, 8000\n"
                                       "caster=big.example.com:80\n"
                                       "caster.records=12\n"
                                       "caster.list=silent_mid\n"
                                       "caster.user=bob\n"
                                       "caster.password=p#ss=word\n");
    ModemState s;
    SimFaults f;
    std::string error;
    // LoadFile returns false and leaves its reason in error, which the stream message prints if it
    // fails.
    ASSERT_TRUE(SimConfig::LoadFile(file, s, f, error)) << error;
    EXPECT_EQ(s.role, "SERVER");
    EXPECT_EQ(s.serial, "ZX-1");
    EXPECT_EQ(s.apnUser, "");
    // Speeds are stored as indices: 115200 gives 4 and 9600 gives 0, on the same scale the fault
    // tests use.
    EXPECT_EQ(s.baudIndex, 4);
    EXPECT_EQ(s.engineBaudIndex, 0);
    EXPECT_TRUE(s.autoConnect);
    EXPECT_EQ(s.signal, -1);
    EXPECT_EQ(s.gpsMode, "MANUAL");
    EXPECT_EQ(f.latencyMs, 250);
    EXPECT_TRUE(f.doubleFirstChar);
    EXPECT_EQ(s.otap, OtapScript::Failed);
    // Two caster= lines give two casters, in file order, and host:port is split at the colon into
    // host and port.
    ASSERT_EQ(s.casters.size(), 2u);
    EXPECT_EQ(s.casters[0].host, "caster.example.com");
    EXPECT_EQ(s.casters[0].port, "2101");
    // A table file without its end line is served the way a caster serves its file.
    EXPECT_TRUE(SimTables::HasMountpoint(s.casters[0].sourceTable, "TINY"));
    EXPECT_NE(s.casters[0].sourceTable.find("ENDSOURCETABLE"), std::string::npos);
    EXPECT_EQ(s.casters[0].connect, SimCaster::Connect::Error4_3);
    // The space after the comma in "8000, 8000" is tolerated, and the list parses to two ints.
    EXPECT_EQ(s.casters[0].gapsMs, (std::vector<int>{8000, 8000}));
    EXPECT_EQ(s.casters[1].port, "80");
    // caster.records=12 gives a synthetic table whose rows reach mountpoint SIM00012.
    EXPECT_TRUE(SimTables::HasMountpoint(s.casters[1].sourceTable, "SIM00012"));
    EXPECT_EQ(s.casters[1].list, SimCaster::List::SilentMidStream);
    EXPECT_EQ(s.casters[1].user, "bob");
    // Only the first "=" separates key from value, and a '#' inside a value is kept rather than
    // read as a comment.
    EXPECT_EQ(s.casters[1].password, "p#ss=word");
}

// Each assignment is bad in its own way: a speed that is not offered, a non-number, an unknown
// role or auto word, a negative latency, an unknown key, a missing "=", a caster without a port,
// or a caster.* key before any caster= line. The error must name the key or the rule that was
// broken.
TEST(SimConfig, BadSettingsAreRefusedAndChangeNothing)
{
    struct Case {
        const char* assignment;
        const char* errorHas;
    } cases[] = {
        {"baud=4800", "baud"},
        {"engine_baud=fast", "engine_baud"},
        {"signal=abc", "signal"},
        {"apn_state=10", "apn_state"},
        {"role=BOSS", "role"},
        {"auto=perhaps", "auto"},
        {"latency_ms=-5", "latency_ms"},
        {"nosuch=1", "unknown key nosuch"},
        {"no equals sign", "key=value"},
        {"caster=hostonly", "caster"},
        {"caster.list=table", "before any caster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        ModemState s;
        SimFaults f;
        std::string error;
        // The "." argument is the directory that relative table paths are resolved against.
        EXPECT_FALSE(SimConfig::ApplyAssignment(s, f, c.assignment, ".", error));
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << error;
        // A fresh state compared with ModemState{} proves that a refused line applies nothing, not
        // even part of its value.
        EXPECT_EQ(s.baudIndex, ModemState{}.baudIndex);
        EXPECT_EQ(s.engineBaudIndex, ModemState{}.engineBaudIndex);
        EXPECT_EQ(s.signal, ModemState{}.signal);
        EXPECT_EQ(s.role, ModemState{}.role);
        EXPECT_EQ(f.latencyMs, 0);
        EXPECT_TRUE(s.casters.empty());
    }
    // A caster already exists here, so each failure comes from the caster.* value or sub-key
    // itself. That covers a bad list or connect word, a non-number in the gap list, a table file
    // that does not exist, records that are not a number and an unknown sub-key.
    struct CasterCase {
        const char* assignment;
    } casterCases[] = {{"caster.list=maybe"}, {"caster.connect=ok?"}, {"caster.gaps_ms=8000,x"},
                       {"caster.table=/nonexistent/table.txt"}, {"caster.records=many"}, {"caster.colour=red"}};
    for (const CasterCase& c : casterCases) {
        SCOPED_TRACE(c.assignment);
        ModemState s;
        SimFaults f;
        std::string error;
        ASSERT_TRUE(SimConfig::ApplyAssignment(s, f, "caster=h.example:2101", ".", error));
        // The caster is copied before the bad line so that each field can be compared afterwards.
        const SimCaster before = s.casters[0];
        EXPECT_FALSE(SimConfig::ApplyAssignment(s, f, c.assignment, ".", error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(s.casters[0].list, before.list);
        EXPECT_EQ(s.casters[0].connect, before.connect);
        EXPECT_EQ(s.casters[0].gapsMs, before.gapsMs);
        EXPECT_EQ(s.casters[0].sourceTable, before.sourceTable);
    }
}

// The error names the file and the 1-based line number, and blank and comment lines are counted.
// baud=300 is the fourth line, so the error must contain "bad.state:4:".
TEST(SimConfig, AFailingLineIsNamedByNumber)
{
    TempDir dir;
    const std::string file = dir.Write("bad.state", "serial=A\n\n# note\nbaud=300\n");
    ModemState s;
    SimFaults f;
    std::string error;
    EXPECT_FALSE(SimConfig::LoadFile(file, s, f, error));
    EXPECT_NE(error.find("bad.state:4:"), std::string::npos) << error;
    // dir.File only builds a path, so this load fails on a file that is not there.
    EXPECT_FALSE(SimConfig::LoadFile(dir.File("missing.state"), s, f, error));
}

// A loaded state drives the bench directly: caster.records=3 makes #LIST serve SIM00001 to
// SIM00003, and signal=2 becomes the #SIGNALONCE answer.
TEST(SimConfig, ALoadedCasterServesItsTable)
{
    TempDir dir;
    const std::string file = dir.Write("m.state", "caster=caster.example.com:2101\ncaster.records=3\nsignal=2\n");
    ModemState s;
    SimFaults f;
    std::string error;
    ASSERT_TRUE(SimConfig::LoadFile(file, s, f, error)) << error;
    SimBench bench(s);
    const std::string reply = bench.Ask("#LIST 2,caster.example.com:2101\r\n");
    EXPECT_TRUE(InOrder(reply, {"CMD_OK", "STR;SIM00001;", "STR;SIM00003;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}));
    EXPECT_EQ(CaptureAfter(bench.Ask("#SIGNALONCE\r\n"), "+SIGNAL:"), "2\r\n");
}

} // namespace

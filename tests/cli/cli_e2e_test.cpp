// telvarion-cli against telvarion-sim on a real pseudo-terminal, in real time.
#include <gtest/gtest.h>

#include "cli/CliHarness.h"
#include "cli/MiniJson.h"

using namespace cli_test;

namespace {

struct UsageRow {
    const char* legend;
    std::vector<std::string> args;
};

class CliUsageTest : public testing::TestWithParam<UsageRow> {};

// Wrong usage is refused with status 2 before anything touches a port.
TEST_P(CliUsageTest, RefusedWithStatus2)
{
    ProgramDir dir;
    std::vector<std::string> args = {"--dir", dir.path};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliRun r = RunCli(args, 10000);
    EXPECT_EQ(r.status, 2) << GetParam().legend << "\n" << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "") << "nothing may be saved";
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliUsageTest,
    testing::Values(UsageRow{"no command", {}}, UsageRow{"unknown command", {"bogus"}},
                    UsageRow{"COM number out of range", {"--port", "COM50", "status"}},
                    UsageRow{"speed index out of range", {"--speed", "7", "detect"}},
                    UsageRow{"connect without a mountpoint", {"connect"}},
                    UsageRow{"both port and device", {"--port", "COM1", "--device", "/dev/null", "status"}},
                    UsageRow{"extra argument", {"status", "now"}},
                    UsageRow{"--caster with another command", {"--caster", "x", "status"}},
                    UsageRow{"unknown option", {"--fast", "status"}}));

TEST(CliHelp, PrintsUsageAndSucceeds)
{
    const CliRun r = RunCli({"--help"}, 10000);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("mountpoints"), std::string::npos);
}

class CliModemTest : public testing::Test {
protected:
    void Start(std::vector<std::string> settings, const std::string& baudDigit = "2")
    {
        dir.Write("telvarion.cfg", baudDigit);
        dir.Write("ntripcfg.txt", CasterFile("caster.example.net"));
        modem = std::make_unique<Modem>(dir.path, settings);
        ASSERT_TRUE(modem->Ready());
    }
    CliRun Cli(std::vector<std::string> args, int timeoutMs = 120000)
    {
        args.insert(args.begin(), {"--dir", dir.path, "--port", kCom});
        return RunCli(args, timeoutMs);
    }
    minijson::Value Json(const CliRun& r)
    {
        try {
            return minijson::Parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "not JSON (" << e.what() << "): " << r.out;
            return {};
        }
    }

    ProgramDir dir;
    std::unique_ptr<Modem> modem;
};

TEST_F(CliModemTest, PortsAndCastersListWhatTheWindowShows)
{
    Start({});
    const CliRun ports = Cli({"ports"});
    EXPECT_EQ(ports.status, 0);
    EXPECT_NE(ports.out.find("COM9"), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("/dev/pts/"), std::string::npos) << ports.out;

    // The machine's own serial ports may be listed too; the simulator is COM9.
    const minijson::Value pj = Json(Cli({"--json", "ports"}));
    bool found = false;
    for (const auto& p : pj["ports"].a)
        if (p["com"].n == 9) found = p["device"].s.rfind("/dev/pts/", 0) == 0;
    EXPECT_TRUE(found) << ports.out;

    const minijson::Value cj = Json(Cli({"--json", "casters"}));
    ASSERT_EQ(cj["casters"].a.size(), 1u);
    EXPECT_EQ(cj["casters"][0]["name"].s, "Test caster");
    EXPECT_EQ(cj["casters"][0]["protocol"].s, "NTRIP 1.0");
    EXPECT_TRUE(cj["casters"][0]["current"].b);
    EXPECT_EQ(cj["current"].n, 0);
}

// telvarion.cfg says 9600, the modem listens at 57600: the scan finds it and the file keeps it.
TEST_F(CliModemTest, DetectFindsAWrongSpeedAndSavesIt)
{
    Start({"baud=57600"}, "0");
    const CliRun r = Cli({"--json", "detect"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const minijson::Value j = Json(r);
    EXPECT_EQ(j["speed"].n, 57600);
    EXPECT_EQ(j["speed_index"].n, 3);
    EXPECT_TRUE(j["ok"].b);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "3");
}

TEST_F(CliModemTest, StatusOfAClientAndOfAServer)
{
    Start({"serial=TV0042", "gps_source=TOPCON", "gps_port=COM4", "auto=on", "signal=4"});
    minijson::Value j = Json(Cli({"--json", "status"}));
    EXPECT_EQ(j["role"].s, "client");
    EXPECT_EQ(j["serial_number"].s, "TV0042");
    EXPECT_EQ(j["position"]["source"].s, "TOPCON");
    EXPECT_EQ(j["auto_connection"].s, "on");
    EXPECT_FALSE(j["caster_link"].b);
    EXPECT_EQ(j["sim_state"].n, 5);
    EXPECT_EQ(j["signal"].n, 4);

    modem.reset();
    Start({"role=SERVER", "ip=10.1.2.3", "relay=1"});
    const CliRun r = Cli({"status"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("server (base)"), std::string::npos) << r.out;
    j = Json(Cli({"--json", "status"}));
    EXPECT_EQ(j["role"].s, "server");
    EXPECT_EQ(j["ip"].s, "10.1.2.3");
    EXPECT_TRUE(j["relay"].b);
}

// A real caster's table relayed by the modem comes back in the order of the stream.
TEST_F(CliModemTest, MountpointsOfARealTable)
{
    Start({"caster=caster.example.net:2101",
           "caster.table=" TELV_TESTDATA "/sourcetables/07-mncors-trimble-pivot-cmr.txt"},
          "2");
    const CliRun r = Cli({"--json", "mountpoints"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const minijson::Value j = Json(r);
    const auto& m = j["mountpoints"].a;
    ASSERT_EQ(m.size(), 13u);
    EXPECT_EQ(m[0]["mountpoint"].s, "AGCMRP");
    EXPECT_EQ(m[0]["format"].s, "CMR+");
    EXPECT_EQ(m[0]["authentication"].s, "B");
    EXPECT_EQ(m[12]["mountpoint"].s, "AGRTCM34");
    for (const auto& e : m) EXPECT_TRUE(e.Has("identifier") && e.Has("solution"));
}

struct FailRow {
    const char* legend;
    const char* listOutcome;
    const char* message;
};

class CliListFailureTest : public CliModemTest, public testing::WithParamInterface<FailRow> {};

// A refused listing prints the window's message and exits 1.
TEST_P(CliListFailureTest, PrintsTheWindowsMessage)
{
    Start({"caster=caster.example.net:2101", "caster.records=20",
           std::string("caster.list=") + GetParam().listOutcome});
    const CliRun r = Cli({"mountpoints"});
    EXPECT_EQ(r.status, 1) << GetParam().legend;
    EXPECT_NE((r.out + r.err).find(GetParam().message), std::string::npos) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliListFailureTest,
    testing::Values(FailRow{"list line refused", "cmd_error", "Error 2"},
                    FailRow{"credentials refused", "error4_2",
                            "Connection not authorized.\nPlease check your User and Password"}));

TEST_F(CliModemTest, ConnectThenDisconnect)
{
    Start({"caster=caster.example.net:2101", "caster.records=20"});
    CliRun r = Cli({"connect", "SIM00003"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Telvarion configured."), std::string::npos) << r.out;

    minijson::Value j = Json(Cli({"--json", "status"}));
    EXPECT_TRUE(j["caster_link"].b);
    EXPECT_EQ(j["caster"]["mountpoint"].s, "SIM00003");

    r = Cli({"disconnect"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Connection Finished"), std::string::npos) << r.out;
    j = Json(Cli({"--json", "status"}));
    EXPECT_FALSE(j["caster_link"].b);
}

// --verbose copies the debug log to standard error: the caster password is masked there.
TEST_F(CliModemTest, VerboseConnectMasksThePassword)
{
    Start({"caster=caster.example.net:2101", "caster.records=20"});
    const CliRun r = Cli({"--verbose", "connect", "SIM00003"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("OK CMD: #CONNECT 1,caster.example.net:2101/SIM00003 surveyor:****\r\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
}

// A modem that never answers: the command ends within the protocol's bounds, exit 1.
TEST_F(CliModemTest, SilentModemEndsWithFailure)
{
    Start({"silent=on"});
    const CliRun r = Cli({"detect"}, 90000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("No modem answered"), std::string::npos) << r.err;
    EXPECT_LT(r.ms, 60000);
}

// The modem unplugged during the configuration query: the session ends, nothing hangs.
TEST_F(CliModemTest, UnpluggedDuringTheQuery)
{
    Start({"unplug_after_lines=3"});
    const CliRun r = Cli({"status"}, 90000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The scan cannot reopen the vanished port: the window's message, and the session ends.
    EXPECT_NE(r.err.find("Error opening Com Port"), std::string::npos) << r.out << r.err;
    EXPECT_LT(r.ms, 60000);
}

} // namespace

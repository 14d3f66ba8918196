// The built telvarion-cli against telvarion-sim on a real pseudo-terminal, in real time: the
// one run of the real port, the real clock and the process's exit status. Everything else the
// tool does is tested in this process on virtual time (cli_test.cpp).
#include "cli/CliBinary.h"
#include "support/SimLauncher.h"

using namespace cli_test;

namespace {

TEST(CliSmoke, RealBinaryOnAPseudoTerminalByComNumberAndByDevice)
{
    TempDir dir;
    dir.Write("telvarion.cfg", "2");
    dir.Write("ntripcfg.txt", CasterFile("caster.example.net"));
    SimLauncher modem(
        {TELV_BIN_DIR "/telvarion-sim", dir.path(), 9, {"serial=TV0042", "signal=4"}, false, ""});
    ASSERT_TRUE(modem.Ready()) << modem.Output();
    ASSERT_EQ(modem.Slave().rfind("/dev/pts/", 0), 0u) << modem.Output();

    // COM9 is the simulator's link in the program directory.
    const CliRun ports = RunBinary({"--dir", dir.path(), "--json", "ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    bool found = false;
    const minijson::Value pj = ParseJson(ports.out);
    for (const auto& p : pj["ports"].a)
        if (p["com"].n == 9) found = p["device"].s == modem.Slave();
    EXPECT_TRUE(found) << ports.out;

    // --device takes the terminal itself, whatever the program directory links.
    TempDir other;
    const CliRun status = RunBinary({"--dir", other.path(), "--device", modem.Slave(), "--json",
                                     "status"});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    const minijson::Value j = ParseJson(status.out);
    EXPECT_TRUE(j["ok"].b);
    EXPECT_EQ(j["role"].s, "client");
    EXPECT_EQ(j["serial_number"].s, "TV0042");
    EXPECT_EQ(j["signal"].n, 4);
    EXPECT_LT(status.ms, 20000);

    // A device that is not there: its COM port cannot be listed, exit 1.
    const CliRun missing =
        RunBinary({"--dir", other.path(), "--device", other.File("no-such-tty"), "status"});
    EXPECT_EQ(missing.status, 1) << missing.out << missing.err;
    EXPECT_NE(missing.err.find("COM1 is not available"), std::string::npos) << missing.err;
}

} // namespace

// telvarion-cli gps: the GPS dialog's change on the simulated modem, then status at the new speed.
#include <algorithm>

#include "cli/CliHarness.h"

using namespace cli_test;

namespace
{

// Keeps the #SETGGA and #COM lines the modem heard, in their order, so a row's expectation can
// leave out the probes and queries of each session.
std::vector<std::string> SettingsLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind("#SETGGA", 0) == 0 || l.rfind("#COM", 0) == 0) out.push_back(l);
    return out;
}

TEST_F(CliTest, GpsChangesTheSourceAndStatusFollowsAtTheNewSpeed)
{
    // One run of gps on a fresh modem. A row holds the modem settings and telvarion.cfg before the
    // run, then the arguments. It then holds the expected exit status, the GPS commands heard, the
    // message, telvarion.cfg afterwards and what status reports afterwards.
    struct Row {
        const char* legend;
        std::vector<std::string> settings;
        const char* baudDigit; // telvarion.cfg before
        std::vector<std::string> args;
        int status;
        std::vector<std::string> sent;
        const char* message;
        const char* cfgAfter;
        // status --json afterwards
        const char *modeAfter, *sourceAfter, *portAfter;
        int speedIndexAfter;
    };
    // Worked pairs: --receiver-port 3 gives COM3 in #SETGGA, --speed 3 is sent as #COM 57600 and
    // saved as 3, and --manual -33.8568 -151.2153 goes out with six decimals each. Rows that fail
    // before sending expect the modem's defaults AUTO, TRIMBLE and COM1 afterwards. A refused #COM
    // is heard three times, yet the accepted WAVECOM source stays while the file keeps 2.
    const Row rows[] = {
        {"TRIMBLE on COM3 from QB-318 at 9600",
         {"baud=9600", "gps_source=QB-318"},
         "0",
         {"gps", "trimble", "--receiver-port", "3"},
         0,
         {"#SETGGA,AUTO,TRIMBLE,COM3"},
         "Telvarion configured successfully!",
         "2",
         "AUTO",
         "TRIMBLE",
         "COM3",
         2},
        {"WAVECOM at 57600",
         {"gps_source=TRIMBLE"},
         "2",
         {"gps", "wavecom", "--speed", "3"},
         0,
         {"#SETGGA,AUTO,WAVECOM,COM0", "#COM 57600"},
         "Telvarion configured successfully!",
         "3",
         "AUTO",
         "WAVECOM",
         "COM0",
         3},
        {"manual position, negative numbers taken as values",
         {},
         "2",
         {"gps", "unknown", "--manual", "-33.8568", "-151.2153"},
         0,
         {"#SETGGA,MANUAL,-33.856800,-151.215300"},
         "Telvarion configured successfully!",
         "2",
         "MANUAL",
         "",
         "",
         2},
        {"a mistyped latitude sends nothing",
         {},
         "2",
         {"gps", "unknown", "--manual", "4l.5", "2"},
         1,
         {},
         "The latitude must be a decimal number of degrees from -90 to 90, for example 41.5",
         "2",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2},
        {"#COM refused after #SETGGA",
         {"refuse=#COM"},
         "2",
         {"gps", "wavecom", "--speed", "4"},
         1,
         {"#SETGGA,AUTO,WAVECOM,COM0", "#COM 115200", "#COM 115200", "#COM 115200"},
         "Configuration Error",
         "2",
         "AUTO",
         "WAVECOM",
         "COM0",
         2},
        {"manual input in server mode",
         {"role=SERVER"},
         "2",
         {"gps", "unknown", "--manual", "1", "2"},
         1,
         {},
         "Manual Input is not available in server mode",
         "2",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Start gives each row a new modem and rewrites telvarion.cfg, so no row inherits the
        // previous row's changes.
        Start(row.settings, row.baudDigit);
        const CliRun r = Cli(row.args);
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        EXPECT_EQ(SettingsLines(Received()), row.sent);
        // The message may reach either stream, so both are searched together.
        EXPECT_NE((r.out + r.err).find(row.message), std::string::npos) << r.out << r.err;
        EXPECT_EQ(dir.Read("telvarion.cfg"), row.cfgAfter);

        // This second run must find the modem at whatever speed the gps run left it.
        const minijson::Value j = ParseJson(Cli({"--json", "status"}).out);
        EXPECT_EQ(j["position"]["mode"].s, row.modeAfter);
        // An empty source, as in the manual rows, skips the source and port checks.
        if (*row.sourceAfter) {
            EXPECT_EQ(j["position"]["source"].s, row.sourceAfter);
            EXPECT_EQ(j["position"]["port"].s, row.portAfter);
        }
        EXPECT_EQ(j["speed_index"].n, row.speedIndexAfter);
    }
}

TEST_F(CliTest, GpsUsageIsCheckedBeforeThePortOpens)
{
    const std::vector<std::vector<std::string>> rows = {
        {"gps"},
        {"gps", "garmin"},
        {"gps", "trimble", "--receiver-port", "4"},
        {"gps", "wavecom", "--receiver-port", "1"},
        {"gps", "trimble", "--speed", "3"},
        {"gps", "wavecom", "--speed", "5"},
        {"gps", "topcon", "--manual", "1", "2"},
        {"gps", "unknown", "--manual", "1"},
        {"gps", "unknown", "extra"},
    };
    for (const auto& args : rows) {
        std::string legend;
        for (const std::string& a : args)
            legend += a + " ";
        SCOPED_TRACE(legend);
        std::vector<std::string> full = {"--dir", dir.path()};
        full.insert(full.end(), args.begin(), args.end());
        const CliRun r = Run(full);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
        // This is checked after each row, so none of the refusals may open the port; they come
        // from the arguments alone.
        EXPECT_EQ(port.OpenCount(), 0);
    }
}

} // namespace

// telvarion-cli's settings commands: apn, relay, serial-number, on the window's dialogs.
#include "cli/CliHarness.h"
#include "link/Commands.h"

using namespace cli_test;

namespace {
// Tells whether the modem heard exactly this line at any point; order and repeats are ignored.
bool Heard(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}
} // namespace

TEST_F(CliTest, SettingsUsageIsRefusedWithStatus2)
{
    // Among the rows are an empty --name, --name given to another command, a relay word the
    // command does not take, and serial-number with no value or with two.
    const std::vector<std::vector<std::string>> rows = {
        {"apn"},
        {"apn", "--user", "u"},
        {"apn", "--name", ""},
        {"--name", "x", "status"},
        {"relay"},
        {"relay", "maybe"},
        {"serial-number"},
        {"serial-number", "a", "b"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--dir", dir.path()};
        args.insert(args.end(), row.begin(), row.end());
        const CliRun r = Run(args);
        SCOPED_TRACE(testing::PrintToString(row));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
    // Checked once after all rows: together they opened the port no times.
    EXPECT_EQ(port.OpenCount(), 0);
}

TEST_F(CliTest, ApnRestartsTheModemAndStatusShowsTheNewValues)
{
    // The status run below has to reach this modem after the RESET that apn sends.
    Start({"reboot_ms=2000"});
    CliRun r = Cli({"apn", "--name", "movistar.es", "--user", "MOVISTAR", "--password", "pw"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "APN configured. Telvarion is rebooting...\n");
    const auto lines = Received();
    // Only presence is checked, not the order in which the five lines arrived.
    for (const char* l : {"APN movistar.es", "USER MOVISTAR", "PASSWORD pw", "SAVE", "RESET"})
        EXPECT_TRUE(Heard(lines, l)) << l;

    r = Cli({"--json", "status"});
    EXPECT_EQ(r.status, 0) << r.err;
    minijson::Value j = ParseJson(r.out);
    EXPECT_EQ(j["apn"].s, "movistar.es");
    EXPECT_EQ(j["apn_user"].s, "MOVISTAR");
    // Only --name given: user and password stay as the modem has them.
    Start({"apn_user=keep", "apn_password=kept"});
    r = Cli({"apn", "--name", "other.apn"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Heard(Received(), "USER keep"));
    EXPECT_TRUE(Heard(Received(), "PASSWORD kept"));
}

TEST_F(CliTest, SettingsFailuresPrintTheWindowsMessageAndExit1)
{
    struct Row {
        const char* legend;
        std::vector<std::string> modem, args;
        const char* message; // on standard error
        // No line the modem heard may start with this prefix; nullptr skips the check.
        const char* neverSent;
    } rows[] = {
        {"PASSWORD refused", {"refuse=PASSWORD"}, {"apn", "--name", "x.apn"},
         "APN configuration Error", "SAVE"},
        {"a line break in the APN", {}, {"apn", "--name", "x\r\nRESET"}, "cannot contain line breaks",
         "APN x"},
        {"relay on a client", {}, {"relay", "on"}, "SERVER mode", "#SETBRD"},
        {"relay refused", {"role=SERVER", "refuse=#SETBRD"}, {"relay", "on"}, "Configuration Error",
         nullptr},
        {"serial number of 26 characters", {}, {"serial-number", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
         "at most 25 characters", "#SERIE"},
        {"serial number refused", {"refuse=#SERIE"}, {"serial-number", "TV9"},
         "SN configuration Error", "SERIE?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Start(row.modem);
        const CliRun r = Cli(row.args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
        // Each refusal must come before the matching command goes out. The APN with a line break
        // never reaches the modem as APN x, and 26 characters are refused before any #SERIE.
        if (row.neverSent)
            for (const std::string& l : Received())
                EXPECT_NE(l.rfind(row.neverSent, 0), 0u) << l;
    }
}

TEST_F(CliTest, RelayAndSerialNumberShowInTheStatusAfterwards)
{
    // Relay needs a server, as the relay-on-a-client row above shows.
    Start({"role=SERVER", "ip=10.1.2.3"});
    CliRun r = Cli({"--json", "relay", "on"});
    EXPECT_EQ(r.status, 0) << r.err;
    minijson::Value j = ParseJson(r.out);
    EXPECT_TRUE(j["ok"].b);
    EXPECT_EQ(j["messages"][0]["text"].s, "Telvarion configured successfully!");
    // The expected line is built with Cmd::RelayUploadPassword rather than a written-out value.
    EXPECT_TRUE(Heard(Received(), "#SETBRD,1,kvxconnect.zantor.com,2102," + Cmd::RelayUploadPassword()));

    r = Cli({"serial-number", "TV0777"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "SN configured\n");

    j = ParseJson(Cli({"--json", "status"}).out);
    EXPECT_TRUE(j["relay"].b);
    EXPECT_EQ(j["serial_number"].s, "TV0777");

    // Turning the relay off must show in the next status too.
    r = Cli({"relay", "off"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(ParseJson(Cli({"--json", "status"}).out)["relay"].b);
}

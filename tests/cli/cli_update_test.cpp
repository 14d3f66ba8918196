// telvarion-cli update: the update dialog and its worker on the console, against the simulated
// modem on a memory line.
#include "cli/CliHarness.h"

using namespace cli_test;

namespace {

// Runs the command-line tool's update command against a simulated modem and checks its exit
// status, its console output and what the modem received. Start configures the modem with setting
// strings before a run, Cli runs the tool with the given arguments and returns its status and
// output, and the modem's recorded state is read under the modem's mutex. The tests cover a
// successful run that draws a progress bar, the JSON mode that prints one object per progress
// event, and failures that must exit with status 1 and print their message.
TEST_F(CliTest, UpdateSucceedsDrawsItsBarAndSendsTheGivenValues)
{
    Start({"otap_firmware=3.1.0"});
    // The empty string after --user is its own argument, so an empty user must reach the modem as
    // an empty parameter and not shift the password into its place.
    const CliRun r = Cli({"update", "--apn", "movistar.es", "--user", "", "--password", "pw", "--yes"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Modem Updated Successfully!!"), std::string::npos) << r.out;
    // One line rewritten in place: carriage returns, the last state of the bar before the message.
    EXPECT_NE(r.out.find("\rInstalling Update Files... ["), std::string::npos) << r.out;
    // The bar ends at 13 of 23, the same final position of 13 that the JSON test expects from its
    // last progress event.
    EXPECT_NE(r.out.find("] 13/23"), std::string::npos) << r.out;
    EXPECT_EQ(CountReceived("#EXIT0"), 1);
    // The modem's state is read under its own mutex, which stays held until the end of the test.
    std::lock_guard<std::mutex> lock(modem->Mutex());
    const auto& p = modem->State().otapParams;
    // The update line carries eleven parameters, with the APN, user and password at indexes 6, 7
    // and 8, the same order OtapParamsLine builds in CommandsTest.
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[6], "movistar.es");
    EXPECT_EQ(p[7], "");
    EXPECT_EQ(p[8], "pw");
}

TEST_F(CliTest, UpdateWithJsonPrintsOneObjectPerProgressEvent)
{
    const CliRun r = Cli({"--json", "update", "--yes"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    int events = 0;
    std::string lastStatus;
    long long lastPos = -1;
    size_t at = 0;
    std::string finalDoc;
    // Splits the output on newlines and parses each nonempty line as JSON; lines with an "event"
    // key are progress events, and any other line is kept as the final document, the last one
    // winning.
    while (at < r.out.size()) {
        const size_t end = r.out.find('\n', at);
        const std::string line = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? r.out.size() : end + 1;
        if (line.empty()) continue;
        const minijson::Value v = ParseJson(line);
        if (v.Has("event")) {
            EXPECT_EQ(v["event"].s, "progress");
            ++events;
            lastStatus = v["status"].s;
            lastPos = (long long)v["pos"].n;
        } else {
            finalDoc = line;
        }
    }
    // More than ten progress events, and the last one must be in the installing stage at position
    // 13.
    EXPECT_GT(events, 10);
    EXPECT_EQ(lastStatus, "Installing Update Files...");
    EXPECT_EQ(lastPos, 13);
    EXPECT_NE(finalDoc.find("Modem Updated Successfully!!"), std::string::npos) << finalDoc;
}

TEST_F(CliTest, UpdateFailuresExitOneWithTheirMessage)
{
    struct Row {
        const char* legend;
        std::vector<std::string> settings;
        std::vector<std::string> extra;
        std::string message;
    };
    // Each row gives modem settings, extra arguments and a message that may appear on either
    // stdout or stderr.
    const std::vector<Row> rows = {
        {"trace reports a failure", {"otap=failed"}, {}, "Telvarion Update Error (6).\nProcess canceled"},
        {"start line refused", {"otap=refuse_l2"}, {}, "Telvarion Update Error (2).\nProcess canceled"},
        {"a quote in the APN", {}, {"--apn", "a\"b"}, "double quotes or line breaks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Start runs for each row, so each row's run uses that row's settings.
        Start(row.settings);
        std::vector<std::string> args = {"update", "--yes"};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        const CliRun r = Cli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE((r.out + r.err).find(row.message), std::string::npos) << r.out << r.err;
    }
    // This check runs once, after the last row with the quoted APN; no update line may have been
    // received by then.
    EXPECT_EQ(CountReceived("AT^SJOTAP="), 0) << "the refused APN never reached the engine";
}

} // namespace

/*
 * Tests for speed detection: the program first probes the speed index saved in telvarion.cfg, then
 * scans indexes upward from 0, and writes the index found back to the file. UntilConfig pairs each
 * line sent with its speed index up to the configuration query, so the probe and scan order can be
 * compared. Rows vary the file content and the modem's speed; two more tests check the progress
 * texts and a modem that never answers.
 */
#include "session/SessionFixture.h"

namespace {

using Lines = std::vector<std::pair<std::string, int>>;

// Lines with the speed the program used when it wrote them, up to the configuration query.
Lines UntilConfig(const FakeModem& modem)
{
    Lines out;
    for (const auto& l : modem.Lines()) {
        out.emplace_back(l.text, l.baud);
        // The break comes after the push, so the configuration query is included with its speed.
        if (l.text == "#GETCFG?") break;
    }
    return out;
}

struct DetectRow {
    const char* legend;
    // std::nullopt means no file at all; "" is an empty file.
    std::optional<std::string> file; // telvarion.cfg before start-up
    int modemBaud;
    Lines expected;
    const char* fileAfter;
};

// Worked example for file "0" and modem at 3: one probe at 0, then the scan tries each index
// twice, 0,0,1,1,2,2, and is answered on the first try at 3. A digit beyond the table, a missing
// file and an empty file all probe index 2; "x" is probed as 0 and left as it is.
const DetectRow kDetectRows[] = {
    {"saved speed answers at once", "3", 3, {{"DEVICE?", 3}, {"#GETCFG?", 3}}, "3"},
    {"9600 saved, modem at 57600",
     "0",
     3,
     {{"DEVICE?", 0},
      {"DEVICE?", 0},
      {"DEVICE?", 0},
      {"DEVICE?", 1},
      {"DEVICE?", 1},
      {"DEVICE?", 2},
      {"DEVICE?", 2},
      {"DEVICE?", 3},
      {"#GETCFG?", 3}},
     "3"},
    {"digit beyond the table probes 38400 and is rewritten",
     "7",
     2,
     {{"DEVICE?", 2}, {"#GETCFG?", 2}},
     "2"},
    {"no file probes 38400 and creates it",
     std::nullopt,
     2,
     {{"DEVICE?", 2}, {"#GETCFG?", 2}},
     "2"},
    {"empty file probes 38400", "", 0, {{"DEVICE?", 2}, {"DEVICE?", 0}, {"#GETCFG?", 0}}, "0"},
    {"other byte counts as 9600 already saved", "x", 0, {{"DEVICE?", 0}, {"#GETCFG?", 0}}, "x"},
};

using DetectTest = SessionRowTest<DetectRow>;
TELV_ROWS(DetectTest, kDetectRows);

TEST_P(DetectTest, ProbeAndScanFindTheModemAndRememberItsSpeed)
{
    const DetectRow& c = GetParam();
    modem.baud = c.modemBaud;
    Init(c.file);
    ConnectAndWait();
    EXPECT_EQ(UntilConfig(modem), c.expected);
    EXPECT_EQ(S().m_BaudIndex.load(), c.modemBaud);
    // Exactly one detection and no finished scan cycle when the modem answers.
    EXPECT_EQ(S().m_DetectCount.load(), 1);
    EXPECT_EQ(S().m_CyclesEnded.load(), 0);
    EXPECT_EQ(dir.Read("telvarion.cfg", "<none>"), c.fileAfter);
}

TEST_F(SessionTest, ScanShowsEachSpeedTried)
{
    modem.baud = 4;
    // File "1" probes 19200 first, then the scan lists 9600 to 115200, each speed shown once
    // though the scan tries it twice, and the modem at index 4 answers at 115200.
    Init("1");
    ConnectAndWait();
    const std::vector<std::string> expected = {"",
                                               "Connecting at 19200...",
                                               "Connecting at 9600...",
                                               "Connecting at 19200...",
                                               "Connecting at 38400...",
                                               "Connecting at 57600...",
                                               "Connecting at 115200...",
                                               "Starting Communication..."};
    EXPECT_EQ(backend.Progress(), expected);
    EXPECT_EQ(dir.Read("telvarion.cfg", ""), "4");
}

TEST_F(SessionTest, ModemAtNoSpeedIsScannedAgainUntilDisconnect)
{
    modem.silent = true;
    Init("2");
    dlg->Click(IDC_CONNECT);
    // Two full scans: once no speed is known the probe is skipped.
    ASSERT_TRUE(Eventually([&] { return modem.Count("DEVICE?") >= 21; }));
    const auto lines = modem.Lines();
    EXPECT_EQ(lines[0].baud, 2);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(lines[1 + i].baud, (i % 10) / 2) << i;
    EXPECT_EQ(S().m_Connected.load(), 0);
    EXPECT_EQ(S().m_DetectCount.load(), 0);
    EXPECT_GE(S().m_CyclesEnded.load(), 1);
    dlg->Click(IDC_DISCONNECT);
    // Disconnecting without a found speed leaves the index at -1.
    EXPECT_EQ(S().m_BaudIndex.load(), -1);
    EXPECT_EQ(dir.Read("telvarion.cfg", ""), "2") << "nothing found, nothing saved";
}

} // namespace

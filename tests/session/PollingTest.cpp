/*
 * Drives a connected session against the fake modem and checks what its polling turns show. Each
 * SimRow sets the modem's APN state, SIM state and signal level. The test then reads back the SIM
 * line, the one visible signal icon and the session's stored values after twenty more turns. The
 * other tests cover a failing or silent modem: three failed turns reset the view and detect again
 * at the speed found, and a silent modem hides the connected panel until it answers again.
 * Clearing m_Connected by hand makes the worker query the configuration afresh. Modem fields
 * changed after Connect are set under modem.Lock().
 */
#include "session/SessionFixture.h"

namespace {

// One row per modem state: icon is the id expected visible among IDC_SIGNAL_M1 to IDC_SIGNAL_4 (0
// when none), and levelAfter is the m_SignalLevel expected, -1 in every row where the signal is
// never asked.
struct SimRow {
    const char* legend;
    int apnState, simState, signal;
    const char* line;
    int icon; // visible signal icon, 0: none
    bool signalAsked;
    int levelAfter; // the session's signal level after a turn
    bool apnAgain;  // the APN is asked again on later turns
};

// In the "no SIM" row, SIM state 0 gives the line "No SIM" and the icon 1010, sends no signal
// query, leaves the level at -1 and keeps asking the APN. With APN state 1 and SIM state 5, only
// level 0 keeps the APN being asked.
const SimRow kSimRows[] = {
    {"no SIM", 1, 0, 3, "No SIM", 1010, false, -1, true},
    {"SIM state 3 shows nothing and keeps asking the APN", 1, 3, 3, "", 1010, false, -1, true},
    {"APN not ready still asks the signal", 0, 5, 3, "APN not ready", 1014, true, 3, true},
    {"level -1", 1, 5, -1, "", 1010, true, -1, false},
    {"level 0 asks the APN again", 1, 5, 0, "", 1011, true, 0, true},
    {"level 1", 1, 5, 1, "", 1012, true, 1, false},
    {"level 2", 1, 5, 2, "", 1013, true, 2, false},
    {"level 3", 1, 5, 3, "", 1014, true, 3, false},
    {"level 4", 1, 5, 4, "", 1015, true, 4, false},
    {"level 7 shows no icon", 1, 5, 7, "", 0, true, 7, false},
};

using PollingTest = SessionRowTest<SimRow>;
TELV_ROWS(PollingTest, kSimRows);

TEST_P(PollingTest, SimLineAndSignalIcon)
{
    const SimRow& c = GetParam();
    modem.apnState = c.apnState;
    modem.simState = c.simState;
    modem.signal = c.signal;
    Init();
    ConnectAndWait();
    // A good number of turns.
    const int turns = S().m_PollTurns;
    ASSERT_TRUE(Eventually([&] { return S().m_PollTurns >= turns + 20; }));
    for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
        EXPECT_EQ(Visible(id), id == c.icon) << id << " " << TextOf(IDC_APN_INFO);
    // Comparing against zero checks only that the signal query was sent at all, not how often.
    EXPECT_EQ(modem.Count("#SIGNALONCE") > 0, c.signalAsked);
    EXPECT_TRUE(Visible(IDC_APN_INFO)) << "the SIM line is part of the connected panel";
    EXPECT_EQ(TextOf(IDC_APN_INFO), c.line);
    // The last turn's values, for drivers without a window.
    EXPECT_EQ(S().m_ApnState.load(), c.apnState);
    EXPECT_EQ(S().m_SimState.load(), c.simState);
    EXPECT_EQ(S().m_SignalLevel.load(), c.levelAfter);
    // The APN is asked again only while something is missing.
    if (c.apnAgain) {
        // More than three APN queries over twenty-plus turns shows the query repeats; the other
        // rows allow only the one from the first turn.
        EXPECT_TRUE(Eventually([&] { return modem.Count("#APN") > 3; }));
    } else {
        EXPECT_EQ(modem.Count("#APN"), 1);
    }
}

// With every signal reply empty, the first APN query is followed by three signal queries and then
// the probe and the configuration query, so three failed turns start detection over.
TEST_F(SessionTest, ThreeFailedTurnsResetTheViewAndDetectAgain)
{
    modem.overrides["#SIGNALONCE"] = "";
    Init("2");
    ConnectAndWait();
    EXPECT_EQ(TextOf(IDC_FIRMWARE), "FW v3.1.0");
    ASSERT_TRUE(Eventually([&] { return modem.Count("#GETCFG?") >= 2; }));
    std::vector<std::string> lines = Sent();
    // The sequence is read from the first #APN, which skips the lines of the initial detection.
    const auto first = std::find(lines.begin(), lines.end(), "#APN");
    ASSERT_NE(first, lines.end());
    const std::vector<std::string> expected = {"#APN",        "#SIGNALONCE", "#SIGNALONCE",
                                               "#SIGNALONCE", "DEVICE?",     "#GETCFG?"};
    EXPECT_EQ(std::vector<std::string>(first, first + 6), expected);
    EXPECT_TRUE(backend.ProgressSaw("Connecting ..."));
    // Detection starts again at the speed found, not with a scan.
    for (const auto& l : modem.Lines())
        EXPECT_EQ(l.baud, 2);
}

// Silencing the modem must bring back the unconnected view: m_Connected 0, empty firmware text and
// a hidden configuration group. The wait lasts until progress shows "Connecting ..." followed by
// the speed; then the modem answers again and the panel must return.
TEST_F(SessionTest, LostModemComesBackAndIsShownAgain)
{
    Init();
    ConnectAndWait();
    {
        auto lock = modem.Lock();
        modem.silent = true;
    }
    // The view is reset once the next detection shows its speed.
    ASSERT_TRUE(Eventually(
        [&] { return backend.ProgressSawThen("Connecting ...", "Connecting at 38400..."); }));
    EXPECT_EQ(S().m_Connected.load(), 0);
    EXPECT_EQ(TextOf(IDC_FIRMWARE), "");
    EXPECT_FALSE(Visible(IDC_CONFIG_GROUP));
    {
        auto lock = modem.Lock();
        modem.silent = false;
    }
    ASSERT_TRUE(Connected());
    EXPECT_EQ(TextOf(IDC_FIRMWARE), "FW v3.1.0");
    EXPECT_TRUE(Visible(IDC_CONFIG_GROUP));
}

// Clearing m_Connected from the test thread, with the firmware changed just before, must cause
// exactly one more configuration query and show the new version, with no modem failure involved.
TEST_F(SessionTest, ClearedConnectedFlagStartsOverWithAFreshQuery)
{
    Init();
    ConnectAndWait();
    ASSERT_EQ(modem.Count("#GETCFG?"), 1);
    {
        auto lock = modem.Lock();
        modem.firmware = "3.2.0";
    }
    S().m_Connected = 0;
    ASSERT_TRUE(Eventually([&] { return modem.Count("#GETCFG?") == 2; }));
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(backend.ProgressSaw("Connecting ..."));
    ASSERT_TRUE(Eventually([&] { return TextOf(IDC_FIRMWARE) == "FW v3.2.0"; }));
}

// While connected, IDC_GREY_SIM is shown and the logo, connecting picture and IDC_TEL are hidden;
// silencing the modem swaps them back.
TEST_F(SessionTest, AnimationFollowsTheConnectedFlag)
{
    Init();
    ConnectAndWait();
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_GREY_SIM); }));
    EXPECT_FALSE(Visible(IDC_LOGO));
    EXPECT_FALSE(Visible(IDC_PIC_CONNECTING1));
    EXPECT_FALSE(Visible(IDC_TEL));
    {
        auto lock = modem.Lock();
        modem.silent = true;
    }
    ASSERT_TRUE(Eventually([&] { return !Visible(IDC_GREY_SIM); }));
    EXPECT_TRUE(Eventually([&] { return Visible(IDC_LOGO) && Visible(IDC_TEL); }));
}

} // namespace

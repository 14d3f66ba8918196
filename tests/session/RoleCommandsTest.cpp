/*
 * Tests the commands the connected window sends to change the modem's role and its autoconnection
 * setting, with message boxes answered through the headless backend. Each row gives the control
 * clicked, the answer to the Yes/No question and whether the modem acknowledges. The test counts
 * the line sent and checks the boxes shown. For a role change, it also checks that the worker
 * stayed paused while the result box was up and then ran detection again. Without a session, the
 * role commands show nothing and send nothing.
 */
#include "session/SessionFixture.h"
#include "support/BoxPointer.h"

namespace {

// answer is returned to the Yes/No box; sends is how often line reaches the modem; tag is the
// pause label looked for in the debug log.
struct RoleRow {
    const char* legend;
    int icon;              // clicked
    const char* modemRole; // before
    const char* question;
    int answer;
    bool acknowledged;
    const char* line;
    const char* result; // box after the exchange; nullptr: none
    const char* tag;
    int sends;
    bool serverAfter; // the role the window shows once the worker has started over
};

// A declined question, by No or by closing it, shows one box and no pause. An acknowledged change
// reports the new role; an unacknowledged one reports an error after six sends and leaves the
// modem a server.
const RoleRow kRoleRows[] = {
    {"client to server", IDC_ICON_TO_SERVER, "CLIENT", "Change to SERVER mode?", IDYES, true,
     "MODE=BASE", "Telvarion SERVER", "C2S", 1, true},
    {"server to client", IDC_ICON_TO_CLIENT, "SERVER", "Change to CLIENT mode?", IDYES, true,
     "MODE=ROVER", "Telvarion CLIENT", "S2C", 1, false},
    {"unacknowledged after six sends", IDC_ICON_TO_CLIENT, "SERVER", "Change to CLIENT mode?",
     IDYES, false, "MODE=ROVER", "Telvarion Error", "S2C", 6, true},
    {"No sends nothing", IDC_ICON_TO_CLIENT, "SERVER", "Change to CLIENT mode?", IDNO, true,
     "MODE=ROVER", nullptr, "S2C", 0, true},
    {"closing the question sends nothing", IDC_ICON_TO_SERVER, "CLIENT", "Change to SERVER mode?",
     IDCANCEL, true, "MODE=BASE", nullptr, "C2S", 0, false},
};

using RoleTest = SessionRowTest<RoleRow>;
TELV_ROWS(RoleTest, kRoleRows);

TEST_P(RoleTest, RoleCommand)
{
    const RoleRow& c = GetParam();
    modem.role = c.modemRole;
    // With an empty reply to the line, the command never gets its acknowledgement and keeps
    // sending it.
    if (!c.acknowledged) modem.overrides[c.line] = "";
    Init();
    ConnectAndWait();
    ASSERT_TRUE(Visible(c.icon));

    std::atomic<int> linesDuringBox{-1};
    // Yes/No boxes get the row's answer. Any other box is the result box, and the handler counts
    // the modem lines written during a 30 ms wait inside it.
    backend.SetBoxHandler([&](const HeadlessBackend::Box& box) {
        if (box.buttons == MB_YESNO) return c.answer;
        // The worker stays held while the result is on screen.
        const size_t before = modem.Lines().size();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        linesDuringBox = int(modem.Lines().size() - before);
        return int(IDOK);
    });
    // The boxes and the send count are read right after the click, so the whole exchange, both
    // boxes included, is finished when it returns.
    dlg->Click(c.icon);

    const auto boxes = backend.Boxes();
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.question);
    EXPECT_EQ(boxes[0].caption, "Attention");
    EXPECT_EQ(boxes[0].buttons, MB_YESNO);
    EXPECT_EQ(modem.Count(c.line), c.sends);
    if (!c.result) {
        EXPECT_EQ(boxes.size(), 1u);
        EXPECT_EQ(S().m_Connected.load(), 1);
        EXPECT_FALSE(DebugOut::Contains(std::string(c.tag) + ": Esperant ...\r\n"));
        return;
    }
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, c.result);
    EXPECT_EQ(boxes[1].caption, "") << "no caption: the application's name";
    EXPECT_TRUE(NormalPointerOverWait(boxes[1])) << "the pause holds its wait cursor";
    EXPECT_EQ(linesDuringBox.load(), 0);
    EXPECT_TRUE(DebugOut::Contains(std::string(c.tag) + ": Esperant ...\r\n"));
    EXPECT_TRUE(DebugOut::Contains(std::string(c.tag) + ": Thread Pausat ...\r\n"));
    EXPECT_EQ(backend.WaitCursorDepth(), 0);

    // Whatever the outcome, the worker starts over and shows the modem's role as it now is.
    ASSERT_TRUE(Eventually([&] { return modem.Count("#GETCFG?") == 2; }));
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(backend.ProgressSaw("Connecting ..."));
    EXPECT_TRUE(
        Eventually([&] { return Visible(c.serverAfter ? IDC_PIC_SERVER : IDC_PIC_CLIENT); }));
    // The static line shows the model for a server and the serial number for a client.
    EXPECT_EQ(TextOf(IDC_STATIC_SN), c.serverAfter ? "Model: TELVARION SERVER" : "SN: TV0001");
}

// OnServerMode and OnClientMode are called directly before any Connect; with no session they must
// neither ask anything nor write to the port.
TEST_F(SessionTest, RoleCommandWithoutASessionDoesNothing)
{
    Init();
    dlg->OnServerMode();
    dlg->OnClientMode();
    EXPECT_TRUE(backend.Boxes().empty());
    EXPECT_TRUE(modem.Lines().empty());
}

// autoAfter is the m_AutoConnect value expected afterwards: 1 after enabling or a declined
// disable, 0 after disabling, and 2 when enabling is declined.
struct AutoRow {
    const char* legend;
    bool modemOn; // box ticked after connecting
    int answer;
    bool acknowledged;
    const char* question;
    const char* line; // sent on Yes
    bool tickedAfter;
    int autoAfter;
    int sends; // of the line
};

// An unacknowledged enable is sent six times and still leaves the box ticked with m_AutoConnect 1.
const AutoRow kAutoRows[] = {
    {"enable, Yes", false, IDYES, true, "Enable Autoconnection mode?", "#AUTO ON", true, 1, 1},
    {"enable, No", false, IDNO, true, "Enable Autoconnection mode?", "#AUTO ON", false, 2, 0},
    {"disable, Yes", true, IDYES, true, "Disable Autoconnection mode?", "#AUTO OFF", false, 0, 1},
    {"disable, No", true, IDNO, true, "Disable Autoconnection mode?", "#AUTO OFF", true, 1, 0},
    {"enable unacknowledged keeps the choice", false, IDYES, false, "Enable Autoconnection mode?",
     "#AUTO ON", true, 1, 6},
};

using AutoConnectionTest = SessionRowTest<AutoRow>;
TELV_ROWS(AutoConnectionTest, kAutoRows);

TEST_P(AutoConnectionTest, CheckBox)
{
    const AutoRow& c = GetParam();
    modem.autoOn = c.modemOn;
    if (!c.acknowledged) modem.overrides[c.line] = "";
    Init();
    ConnectAndWait();
    ASSERT_TRUE(Visible(IDC_AUTO_CONNECTION));
    ASSERT_EQ(dlg->GetCheck(IDC_AUTO_CONNECTION), c.modemOn);
    // The answer is given before the click because the question box comes up during it.
    backend.Answer(c.answer);
    dlg->Click(IDC_AUTO_CONNECTION);
    ASSERT_EQ(backend.BoxTexts(), std::vector<std::string>{c.question});
    EXPECT_EQ(backend.Boxes()[0].caption, "Attention");
    EXPECT_EQ(modem.Count(c.line), c.sends);
    EXPECT_EQ(dlg->GetCheck(IDC_AUTO_CONNECTION), c.tickedAfter);
    EXPECT_EQ(S().m_AutoConnect.load(), c.autoAfter);
    EXPECT_EQ(S().m_Connected.load(), 1) << "the session goes on";
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
    // Only a Yes pauses the worker, under a tag that names the state the box is left in.
    if (c.answer == IDYES) {
        const std::string tag = c.tickedAfter ? "AutoConnect YES" : "AutoConnect NO";
        EXPECT_TRUE(DebugOut::Contains(tag + ": Thread Pausat ...\r\n"));
    }
}

} // namespace

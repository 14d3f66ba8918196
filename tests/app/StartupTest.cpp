/*
 * Tests the session's start-up: the speed index read from and written to telvarion.cfg, the COM
 * port list built from the ports that open, the window's idle look after initialisation, and the
 * animation thread switching the placeholder controls. The speed rows run through SessionRowTest,
 * one run per BaudRow. The other tests use SessionTest's Init, S() and dlg, and check the session
 * fields and the controls the headless backend records.
 */
#include "session/SessionFixture.h"
#include "support/IdleLook.h"

namespace {

// legend names the row. file is the content of telvarion.cfg, or no file at all. result is what
// LoadBaudIndex returns. baud is the index in use afterwards. saved is the index recorded as
// saved, with -1 meaning nothing counts as saved.
struct BaudRow {
    const char* legend;
    std::optional<std::string> file;
    int result, baud, saved;
};

// Reading the rows: result is 0 only when there is no file. With no file, an empty file or a digit
// beyond the table, the index falls back to 2 and saved stays -1. Only the first byte is read, so
// "3\r\n" gives 3, and a byte that is no digit, such as "x", counts as 0 and is saved as 0.
const BaudRow kBaudRows[] = {
    {"no file", std::nullopt, 0, 2, -1},
    {"57600", "3", 1, 3, 3},
    {"9600", "0", 1, 0, 0},
    {"115200", "4", 1, 4, 4},
    {"digit beyond the table", "7", 1, 2, -1},
    {"empty", "", 1, 2, -1},
    {"other byte counts as 0", "x", 1, 0, 0},
    {"only the first byte counts", "3\r\n", 1, 3, 3},
};

using LoadBaudTest = SessionRowTest<BaudRow>;
TELV_ROWS(LoadBaudTest, kBaudRows);

TEST_P(LoadBaudTest, SpeedIndexFromTelvarionCfg)
{
    const BaudRow& c = GetParam();
    // The row's file content, or its absence, is set up by Init before the three values are read.
    Init(c.file);
    EXPECT_EQ(S().LoadBaudIndex(), c.result);
    EXPECT_EQ(S().m_BaudIndex.load(), c.baud);
    EXPECT_EQ(S().m_SavedBaudIndex.load(), c.saved);
}

TEST_F(SessionTest, SaveBaudIndexWritesOneDigitOnlyWhenItChanged)
{
    Init("x"); // counts as 0, already saved
    // The file holds "x", which counts as 0, so saving 0 is no change: it reports success and
    // writes nothing.
    EXPECT_EQ(S().SaveBaudIndex(0), 1);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "x") << "unchanged: not rewritten";
    EXPECT_EQ(S().SaveBaudIndex(3), 1);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "3");
    EXPECT_EQ(S().m_SavedBaudIndex.load(), 3);
    // An index below zero is refused with 0, and the file keeps the digit written before.
    EXPECT_EQ(S().SaveBaudIndex(-1), 0);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "3");
}

TEST_F(SessionTest, SaveBaudIndexReportsAnUnwritableDirectory)
{
    // A directory that does not exist refuses the file even to root.
    dlg = std::make_unique<CTelvarionPCDlg>(dir.path() + "/gone/away", port, clock);
    // Init is bypassed here: the dialog is built by hand on a path two missing levels deep, so the
    // save has nowhere to write.
    dlg->OnInitDialog();
    // The failed write returns 0, and the saved index stays -1.
    EXPECT_EQ(S().SaveBaudIndex(1), 0);
    EXPECT_EQ(S().m_SavedBaudIndex.load(), -1);
}

TEST_F(SessionTest, ComPortListShowsPortsThatOpenInOrder)
{
    // The present ports are given out of order and include 50 and 64. The list ends up with only
    // 1, 3 and 12, in ascending order.
    port.SetPresent({12, 1, 3, 50, 64});
    Init();
    ASSERT_EQ(S().m_ComPortCount, 3);
    EXPECT_EQ(S().m_ComPorts[0], 1);
    EXPECT_EQ(S().m_ComPorts[1], 3);
    EXPECT_EQ(S().m_ComPorts[2], 12);
    ASSERT_EQ(dlg->GetCount(IDC_COM_LIST), 3);
    EXPECT_EQ(dlg->GetItemText(IDC_COM_LIST, 0), "COM1 (memory1)");
    EXPECT_EQ(dlg->GetItemText(IDC_COM_LIST, 1), "COM3 (memory3)");
    EXPECT_EQ(dlg->GetItemText(IDC_COM_LIST, 2), "COM12 (memory12)");
    // After a fill the first entry is selected.
    EXPECT_EQ(dlg->GetCurSel(IDC_COM_LIST), 0);

    // A port another program holds is left out; the list is built anew, not appended to.
    port.SetBusy(1, true);
    dlg->FillComPortList();
    ASSERT_EQ(dlg->GetCount(IDC_COM_LIST), 2);
    EXPECT_EQ(dlg->GetItemText(IDC_COM_LIST, 0), "COM3 (memory3)");
    EXPECT_EQ(S().m_ComPortCount, 2);
    EXPECT_EQ(S().m_ComPorts[0], 3);

    // With no port present, the list, the count and the selection (-1) all become empty.
    port.SetPresent({});
    dlg->FillComPortList();
    EXPECT_EQ(dlg->GetCount(IDC_COM_LIST), 0);
    EXPECT_EQ(S().m_ComPortCount, 0);
    EXPECT_EQ(dlg->GetCurSel(IDC_COM_LIST), -1);
}

TEST_F(SessionTest, IdleLookAfterStartUp)
{
    // One server in ntripcfg.txt, so that m_ServerCount 1 below shows the caster file was loaded
    // at start-up.
    dir.Write("ntripcfg.txt", "<config>\r\n<current></current>\r\n<servers>\r\n<sv num=0>\r\n"
                              "<name>Home</name>\r\n</sv>\r\n</servers>\r\n</config>\r\n");
    Init();
    // Shown by ResetPanel and the initialisation; hidden by them or the template.
    for (const LookControl& c : kIdleShown)
        EXPECT_TRUE(Visible(c.id)) << c.what;
    for (const LookControl& c : kIdleHidden)
        EXPECT_FALSE(Visible(c.id)) << c.what;
    for (const LookControl& c : kIdleEmptyLines)
        EXPECT_EQ(TextOf(c.id), "") << c.what;
    // Idle state after start: stream state 2, no auto-connect, not connected. The speed index is
    // 2, the same fallback the rows give without telvarion.cfg.
    EXPECT_EQ(S().m_StreamState.load(), 2);
    EXPECT_EQ(S().m_AutoConnect.load(), 0);
    EXPECT_EQ(S().m_Connected.load(), 0);
    EXPECT_EQ(dlg->Config().m_ServerCount, 1) << "ntripcfg.txt is loaded";
    EXPECT_EQ(S().m_BaudIndex.load(), 2);
}

TEST_F(SessionTest, AnimationThreadSwitchesThePlaceholders)
{
    Init();
    DeviceSession& s = S();
    // The thread is started by hand below, so its flags are set here. It runs until m_StopThreads
    // is 1, and m_AnimExited turns 1 once it has left.
    s.m_StopThreads = 0;
    s.m_AnimExited = 0;
    dlg->SetText(IDC_TEL, "Connecting ...");
    std::thread anim(&DeviceSession::AnimationThread, &S());

    // The thread switches one control after another: wait for the whole look, then name
    // what is wrong.
    const auto looks = [&](std::vector<int> shown, std::vector<int> hidden) {
        // Eventually's result is ignored on purpose: if it times out, the EXPECTs below name each
        // control that is in the wrong state.
        Eventually([&] {
            for (int id : shown)
                if (!Visible(id)) return false;
            for (int id : hidden)
                if (Visible(id)) return false;
            return true;
        });
        for (int id : shown)
            EXPECT_TRUE(Visible(id)) << id;
        for (int id : hidden)
            EXPECT_FALSE(Visible(id)) << id;
    };
    // Connected: 1034 to 1036 are shown, and the idle controls and 1037 are hidden.
    s.m_Connected = 1;
    looks({1034, 1035, 1036}, {1037, 1009, 1018, 1019, 1020, 1021, 1022, 1033});

    s.m_Connected = 0;
    // Disconnected: every animation placeholder is hidden.
    looks({}, {1034, 1035, 1036, 1037});
    // The logo comes back with the worker's reset, not with the animation.
    EXPECT_FALSE(Visible(IDC_LOGO));

    s.m_Connected = 1;
    // Connected again: the grey SIM control appearing shows the thread is still switching after a
    // disconnect.
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_GREY_SIM); }));

    // Stopping ends the loop; after the join the exit flag, the leaving line in the debug ring and
    // at least one repaint are checked.
    s.m_StopThreads = 1;
    anim.join();
    EXPECT_EQ(s.m_AnimExited.load(), 1);
    EXPECT_TRUE(DebugOut::Contains("Sortim Thread Animació\r\n"));
    EXPECT_GE(backend.Repaints(), 1);
}

} // namespace

/*
 * Tests for ending a session: the Disconnect button, closing or destroying the window, a pause
 * holding the worker, and connecting with no usable port. After a stop they check that the worker
 * and animation threads have been joined, the port is closed, session fields are cleared, nothing
 * more reaches the modem and a new session can start. One test runs on the real clock to time a
 * stop made in the middle of an exchange.
 */
#include "platform/Clock.h"
#include "session/SessionFixture.h"
#include "support/IdleLook.h"

namespace {

void ExpectIdleLook(SessionTest& t, CTelvarionPCDlg& dlg)
{
    // The window is compared against shared tables of controls that must be shown, hidden or blank
    // when idle.
    for (const LookControl& c : kIdleShown)
        EXPECT_TRUE(dlg.IsVisible(c.id)) << c.what;
    for (const LookControl& c : kIdleHidden)
        EXPECT_FALSE(dlg.IsVisible(c.id)) << c.what;
    EXPECT_TRUE(dlg.IsEnabled(IDC_DISCONNECT));
    EXPECT_TRUE(dlg.IsEnabled(IDC_COM_LIST));
    for (const LookControl& c : kIdleEmptyLines)
        EXPECT_EQ(dlg.GetText(c.id), "") << c.what;
}

TEST_F(SessionTest, DisconnectWhileConnected)
{
    Init();
    ConnectAndWait();
    // The grey SIM icon marks a session far enough along; the port list is disabled while it runs.
    ASSERT_TRUE(Eventually([&] { return Visible(IDC_GREY_SIM); }));
    EXPECT_FALSE(dlg->IsEnabled(IDC_COM_LIST));
    dlg->Click(IDC_DISCONNECT);
    ExpectIdleLook(*this, *dlg);
    DeviceSession& s = S();
    EXPECT_FALSE(s.m_pWorkerThread.joinable());
    EXPECT_FALSE(s.m_pAnimThread.joinable());
    EXPECT_EQ(s.m_WorkerExited.load(), 1);
    EXPECT_EQ(s.m_AnimExited.load(), 1);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(s.m_Mode.load(), -1);
    EXPECT_EQ(s.m_Connected.load(), 0);
    // Every string field read from the modem must be cleared to "".
    for (auto* f : {s.m_FirmwareVersion.c_str(), s.m_SerialNumber.c_str(), s.m_ServerIP.c_str(),
                    s.m_Imei.c_str(), s.m_ApnName.c_str(), s.m_GpsSource.c_str(),
                    s.m_GpsMode.c_str(), s.m_GpsPort.c_str()})
        EXPECT_STREQ(f, "");
    EXPECT_EQ(s.m_BaudIndex.load(), 2) << "the speed found is kept";
    // Each thread must have written its exit line.
    EXPECT_TRUE(DebugOut::Contains("Sortim Thread Principal\r\n"));
    EXPECT_TRUE(DebugOut::Contains("Sortim Thread Animació\r\n"));
    // Wait-cursor shows and hides balance back to zero, and it was shown at least once.
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
    EXPECT_GE(backend.WaitCursorShows(), 1);

    // Nothing is sent once the session has ended, and a new one starts at once.
    const size_t sent = modem.Lines().size();
    // A 20 ms pause gives any thread still running time to send; the line count must not grow.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(modem.Lines().size(), sent);
    ConnectAndWait();
    // The second session sends a second configuration query.
    EXPECT_EQ(modem.Count("#GETCFG?"), 2);
}

// Real time for the window and the link (the memory port keeps its own virtual clock), so the
// stop is measured as the user would see it.
TEST(DisconnectRealTime, MidExchangeReachesTheIdleLookWellWithinTheSecond)
{
    HeadlessBackend backend;
    SetBackend(&backend);
    DebugOut::Clear();
    VirtualClock portClock;
    MemoryPort port(portClock);
    port.SetPresent({3});
    FakeModem modem;
    // Only the modem's port uses the virtual clock, so this silent exchange would otherwise keep
    // the worker busy for a long time.
    modem.overrides["#GETCFG?"] = ""; // 6 attempts: about 17 s against a silent modem
    modem.Attach(port);
    TempDir dir;
    dir.Write("telvarion.cfg", "2");
    RealClock realClock;
    {
        CTelvarionPCDlg dlg(dir.path(), port, realClock);
        dlg.OnInitDialog();
        dlg.Click(IDC_CONNECT);
        ASSERT_TRUE(Eventually([&] { return modem.Count("#GETCFG?") >= 1; }));
        // The worker is inside a read on the link when Disconnect is clicked.
        ASSERT_EQ(dlg.Session().m_Link.m_Reading.load(), 1);
        const auto t0 = std::chrono::steady_clock::now();
        dlg.Click(IDC_DISCONNECT);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - t0)
                            .count();
        RecordProperty("disconnect_ms", int(ms));
        std::printf("Disconnect mid-exchange took %lld ms\n", static_cast<long long>(ms));
        EXPECT_LT(ms, 500);
        // The debug line "Counter=20" must not appear.
        EXPECT_FALSE(DebugOut::Contains("Counter=20\r\n"));
        EXPECT_TRUE(dlg.IsVisible(IDC_CONNECT));
        EXPECT_EQ(dlg.Session().m_WorkerExited.load(), 1);
        EXPECT_EQ(modem.Count("#GETCFG?"), 1) << "no further attempt after the stop";
        EXPECT_EQ(dlg.Session().m_Link.m_Reading.load(), 0);
    }
    // Reset after the block, so the dialog is destroyed before the backend it was given is
    // removed.
    SetBackend(nullptr);
}

TEST_F(SessionTest, StopReachesAWorkerHeldByAPause)
{
    Init();
    ConnectAndWait();
    dlg->PauseWorker("TEST");
    const size_t sent = modem.Lines().size();
    dlg->Click(IDC_DISCONNECT);
    EXPECT_EQ(S().m_WorkerExited.load(), 1);
    EXPECT_FALSE(S().m_pWorkerThread.joinable());
    EXPECT_EQ(modem.Lines().size(), sent) << "a held worker leaves without another step";
    // The pause is released after the stop; the session can then be started again.
    dlg->ResumeWorker();
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
    ConnectAndWait();
}

TEST_F(SessionTest, ClosingTheWindowDuringASessionStopsItFirst)
{
    // Each way of closing the window, with the result code it must end with.
    const struct {
        const char* legend;
        std::function<void(CTelvarionPCDlg&)> close;
        int result;
    } cases[] = {
        {"Escape", [](CTelvarionPCDlg& d) { d.PressEscape(); }, IDCANCEL},
        {"Enter", [](CTelvarionPCDlg& d) { d.PressEnter(); }, IDOK},
        {"confirmed caster connection", [](CTelvarionPCDlg& d) { d.CloseWindow(IDOK); }, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        Init();
        ConnectAndWait();
        c.close(*dlg);
        EXPECT_TRUE(dlg->Ended());
        EXPECT_EQ(dlg->Result(), c.result);
        EXPECT_FALSE(S().m_pWorkerThread.joinable());
        EXPECT_FALSE(S().m_pAnimThread.joinable());
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(modem.Count("#STOPCONNECTION"), 0) << "the modem is told nothing";
        // The dialog is destroyed before the next case calls Init.
        dlg.reset();
    }
}

TEST_F(SessionTest, DestroyingTheWindowDuringASessionJoinsItsThreads)
{
    Init();
    ConnectAndWait();
    dlg.reset(); // ASan / TSan report any thread that outlives it
    const size_t sent = modem.Lines().size();
    // Same 20 ms check as after a disconnect: destruction must leave nothing sending.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(modem.Lines().size(), sent);
}

TEST_F(SessionTest, ConnectWithoutAPortAndWithABusyPort)
{
    port.SetPresent({});
    Init();
    EXPECT_EQ(dlg->GetCount(IDC_COM_LIST), 0);
    port.SetPresent({kCom});
    // Clicking Connect with an empty list shows the error box and rebuilds the list, which now
    // finds the port.
    dlg->Click(IDC_CONNECT);
    ASSERT_EQ(backend.BoxTexts(), std::vector<std::string>{"ComPorts not Available"});
    EXPECT_EQ(backend.Boxes()[0].caption, "ERROR");
    // The list was built again and now offers the port.
    EXPECT_EQ(dlg->GetCount(IDC_COM_LIST), 1);
    EXPECT_EQ(dlg->GetCurSel(IDC_COM_LIST), 0);
    EXPECT_FALSE(S().m_pWorkerThread.joinable());

    backend.ClearBoxes();
    // A busy port fails to open: an error box, the idle buttons unchanged and nothing sent to the
    // modem.
    port.SetBusy(kCom, true);
    dlg->Click(IDC_CONNECT);
    ASSERT_EQ(backend.BoxTexts(), std::vector<std::string>{"Com Port Error"});
    EXPECT_EQ(backend.Boxes()[0].caption, "ERROR");
    EXPECT_TRUE(Visible(IDC_CONNECT));
    EXPECT_FALSE(Visible(IDC_DISCONNECT));
    EXPECT_FALSE(Visible(IDC_ICON_UPDATE));
    EXPECT_FALSE(S().m_pWorkerThread.joinable());
    EXPECT_TRUE(modem.Lines().empty());
}

} // namespace

namespace {

TEST_F(SessionTest, ConnectDuringASessionIsIgnored)
{
    Init();
    ConnectAndWait();
    dlg->OnConnect(); // the button is hidden; a stray call must neither block nor restart
    // The port was opened once, by the first connection only.
    EXPECT_EQ(port.OpenCount(), 1);
    EXPECT_EQ(S().m_Connected.load(), 1);
    EXPECT_TRUE(backend.Boxes().empty());
}

} // namespace

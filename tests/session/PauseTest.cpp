#include "link/Link.h"
#include "session/SessionFixture.h"

namespace {

// The window thread takes the port again and again while the worker polls flat out: every
// pause must hold the worker outside its exchanges, and the window's own exchange must get the
// modem's answer whole. Run under ThreadSanitizer in CI.
TEST_F(SessionTest, PauseRacesAWorkerAboutToStartAnExchange)
{
    modem.signal = 0; // every turn asks for the APN and the signal: the worker is rarely idle
    Init();
    ConnectAndWait();
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        dlg->PauseWorker("RACE");
        ASSERT_EQ(S().m_Link.m_Reading.load(), 0);
        ASSERT_FALSE(S().m_Gate.StepRunning());
        const size_t before = modem.Lines().size();
        FixedText<20> apn;
        ASSERT_EQ(CommandQuery(S().m_Link, "#APN\r\n", "+APN:", apn, 0), 1);
        EXPECT_EQ(apn.str(), "1,5\r\n");
        const auto lines = modem.Lines();
        ASSERT_EQ(lines.size(), before + 1) << "the worker wrote while paused";
        EXPECT_EQ(lines.back().text, "#APN");
        dlg->ResumeWorker();
        if (round % 20 == 0) {
            // The worker does go on between pauses.
            const size_t n = modem.Lines().size();
            ASSERT_TRUE(Eventually([&] { return modem.Lines().size() > n; }));
        }
    }
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
    EXPECT_EQ(backend.WaitCursorShows(), 200);

    // Whenever the pause took hold, no exchange was running: the debug log, ordered by its
    // own lock, never shows "Thread Pausat" inside an m_Reading bracket.
    const auto log = DebugOut::Lines();
    bool reading = false;
    int checked = 0;
    for (const std::string& line : log) {
        if (line == "m_Reading=TRUE\r\n") reading = true;
        if (line == "m_Reading=FALSE\r\n") reading = false;
        if (line != "RACE: Thread Pausat ...\r\n") continue;
        ASSERT_FALSE(reading) << "paused inside an exchange";
        ++checked;
    }
    EXPECT_EQ(checked, 200);
    ASSERT_TRUE(Connected());
}

TEST_F(SessionTest, PauseWithoutASessionReturnsAtOnce)
{
    Init();
    dlg->PauseWorker("APN");
    EXPECT_EQ(backend.WaitCursorDepth(), 1);
    dlg->ResumeWorker();
    EXPECT_EQ(backend.WaitCursorDepth(), 0);
    const auto log = DebugOut::Lines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "APN: Esperant ...\r\n");
    EXPECT_EQ(log.back(), "APN: Thread Pausat ...\r\n");
}

// A window thread that holds the caster list while it pauses the worker must not wait for a
// worker that waits for the caster list.
TEST_F(SessionTest, PauseWhileHoldingTheCasterListDoesNotDeadlock)
{
    modem.apn = "other.apn"; // the worker will want to copy it into the caster list
    Init();
    std::atomic<bool> locked{false}, paused{false}, release{false};
    std::thread ui([&] {
        std::lock_guard<std::recursive_mutex> lock(dlg->Config().mutex);
        locked = true;
        Eventually([&] { return modem.Count("#GETCFG?") >= 1; });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dlg->PauseWorker("CONNECT");
        paused = true;
        Eventually([&] { return release.load(); });
        dlg->ResumeWorker();
    });
    ASSERT_TRUE(Eventually([&] { return locked.load(); }));
    dlg->Click(IDC_CONNECT);
    EXPECT_TRUE(Eventually([&] { return paused.load(); }, 5000));
    EXPECT_EQ(S().m_Connected.load(), 0);
    release = true;
    ui.join();
    ASSERT_TRUE(Connected());
    std::lock_guard<std::recursive_mutex> lock(dlg->Config().mutex);
    EXPECT_EQ(dlg->Config().m_CarrierApn.str(), "other.apn");
}

} // namespace

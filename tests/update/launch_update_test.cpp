// The update from the main window: the session's threads are gone while the dialog runs,
// and the session comes back afterwards.
#include "session/SessionFixture.h"
#include "sim/SimModem.h"
#include "update/UpdateDialog.h"

namespace {

class LaunchUpdateTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        sim.AttachTo(port); // the simulated modem, engine and all, instead of the scripted one
    }
    // Lines the simulated modem received, counted.
    int SimCount(const std::string& line)
    {
        int n = 0;
        for (const auto& l : sim.Lines()) n += l == line;
        return n;
    }
    SimModem sim;
};

TEST_F(LaunchUpdateTest, TheDialogClosedMidWayLeavesNoThreadAndTheSessionRestarts)
{
    Init();
    ConnectAndWait();
    bool sessionStoppedDuringDialog = false;
    backend.Answer(IDYES);
    backend.OnModal(103, [&](Dialog& d) {
        sessionStoppedDuringDialog = !S().Running() && !port.IsOpen();
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_START); }));
        d.Click(IDC_UPD_START);
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_CONTINUE); }));
        d.PressEscape(); // the question, answered Yes
        EXPECT_TRUE(d.Ended());
    });
    // The icon shows only while connecting; its handler is what a click runs.
    dlg->OnLaunchUpdate();
    EXPECT_TRUE(sessionStoppedDuringDialog) << "the update must have the port alone";
    EXPECT_EQ(backend.ModalRuns().back(), 103);
    EXPECT_TRUE(S().Running());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(port.BaudIndex(), S().m_BaudIndex.load());
    EXPECT_EQ(SimCount("#EXIT0"), 0) << "nothing reached the modem";
    EXPECT_TRUE(Eventually([&] { return S().m_PollTurns > 0; })) << "the session polls again";
}

TEST_F(LaunchUpdateTest, AfterASuccessfulUpdateTheSessionFindsTheModemAgain)
{
    {
        std::lock_guard<std::mutex> lock(sim.Mutex());
        sim.State().otapFirmware = "3.1.0";
    }
    Init();
    ConnectAndWait();
    std::string message;
    backend.OnModal(103, [&](Dialog& d) {
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_START); }));
        d.Click(IDC_UPD_START);
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_CONTINUE); }));
        d.Click(IDC_UPD_CONTINUE);
        ASSERT_TRUE(Eventually([&] { return !backend.BoxTexts().empty() && d.IsVisible(IDC_UPD_START); }, 60000));
        message = backend.BoxTexts().back();
        d.PressEscape();
    });
    // The icon shows only while connecting; its handler is what a click runs.
    dlg->OnLaunchUpdate();
    EXPECT_EQ(message, "Modem Updated Successfully!!");
    EXPECT_EQ(SimCount("#EXIT0"), 1);
    // The modem restarts into its new application; the session finds it and reads it anew.
    EXPECT_TRUE(Eventually([&] { return S().m_Connected == 1 && TextOf(IDC_FIRMWARE).find("3.1.0") != std::string::npos; }, 60000))
        << "firmware label: " << TextOf(IDC_FIRMWARE);
}

} // namespace

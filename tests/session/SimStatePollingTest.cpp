// Polling while the SIM is neither absent nor ready: the modem is still asked every turn.
#include "session/SessionFixture.h"

namespace {

TEST_F(SessionTest, ARegisteringSimIsAskedAboutEveryTurnUntilItIsReady)
{
    modem.simState = 3;
    Init();
    ConnectAndWait();
    ASSERT_TRUE(Eventually([&] { return modem.Count("#APN") >= 4; }))
        << "#APN was sent " << modem.Count("#APN") << " times";
    EXPECT_EQ(modem.Count("#SIGNALONCE"), 0) << "no signal query before the SIM is ready";
    {
        auto lock = modem.Lock();
        modem.simState = 5;
    }
    EXPECT_TRUE(Eventually([&] { return modem.Count("#SIGNALONCE") >= 1; }));
    EXPECT_TRUE(Eventually([&] { return Visible(IDC_SIGNAL_3); }));
}

TEST_F(SessionTest, AModemThatFallsSilentWhileItsSimRegistersIsLost)
{
    modem.simState = 3;
    Init();
    ConnectAndWait();
    ASSERT_TRUE(Eventually([&] { return modem.Count("#APN") >= 2; }));
    {
        auto lock = modem.Lock();
        modem.silent = true;
    }
    // Three failed turns: the view is reset and the modem is looked for again.
    EXPECT_TRUE(Eventually([&] { return S().m_Connected == 0; }));
    EXPECT_TRUE(Eventually([&] { return TextOf(IDC_TEL).rfind("Connecting", 0) == 0; }));
}

} // namespace

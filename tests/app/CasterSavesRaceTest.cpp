// The caster list saved by the session worker (after each configuration query that brings a
// new APN) while the caster dialogs save it from the window: ThreadSanitizer watches the
// product's own locking, and the file always reads back whole.
#include "caster/CasterDialogs.h"
#include "config/CasterConfig.h"
#include "session/SessionFixture.h"

namespace {

TEST_F(SessionTest, WorkerAndCasterDialogsSaveTheListWhileASessionRuns)
{
    Init();
    ConnectAndWait();
    {
        std::lock_guard<std::recursive_mutex> lock(S().m_CasterConfig.mutex);
        CasterServer e;
        e.m_Name = "Home";
        e.m_Address = "home.example.org";
        e.m_Port = "2101";
        e.m_IsDevice = "0";
        e.m_Version = "1";
        S().m_CasterConfig.m_Servers[0] = e;
        S().m_CasterConfig.m_ServerCount = 1;
        S().m_CasterConfig.m_HasCurrent = 1;
        S().m_CasterConfig.m_ServerIndex = "0";
    }
    int workerSaves = 0;
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        {
            // A new APN each round, and a new cycle: the worker copies it and saves.
            auto lock = modem.Lock();
            modem.apn = "apn" + std::to_string(i);
        }
        // Only a polling worker takes the reset; one still finding the modem would undo it.
        ASSERT_TRUE(Connected());
        S().m_Connected = 0;
        backend.OnModal(163, [](Dialog& d) { d.Click(IDOK); });
        dlg->Click(IDC_ICON_CASTER);
        backend.OnModal(164, [](Dialog& d) { d.Click(IDOK); });
        cCasterListDialog(&dlg->Config(), dir.path(), dlg.get()).DoModal();
        const std::string apn = "apn" + std::to_string(i);
        // A generous bound: a loaded machine (or Wine) may take seconds for one cycle.
        if (Eventually([&] { return dir.Read("ntripcfg.txt").find(apn) != std::string::npos; },
                       10000))
            ++workerSaves;
        CasterConfig back;
        EXPECT_EQ(LoadCasterConfig(back, dir.path()), 1) << "a save tore the file";
        EXPECT_EQ(back.m_ServerCount, 1);
    }
    EXPECT_EQ(workerSaves, 30) << "each new APN is saved by the worker";
    EXPECT_EQ(backend.UnscriptedRuns(), 0);
    EXPECT_TRUE(backend.BoxTexts().empty());
}

} // namespace

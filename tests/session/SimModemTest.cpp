// The session against the project's modem simulator, written on its own from the protocol
// tables: a reply layout misread on both sides of the wire would not show against the fake.
#include "sim/SimConfig.h"
#include "sim/SimModem.h"
#include "session/SessionFixture.h"

namespace {

// One simulator setup and what the window must show for it. set edits the modem state and faults
// before the simulator is attached. file becomes telvarion.cfg through Init. line1 to line4 are
// the expected texts of IDC_STATIC_SN, IDC_SER1, IDC_AUTH1 and IDC_POSITION. When connects is
// false, the lines and the icon are never compared.
struct SimRow {
    const char* legend;
    std::function<void(ModemState&, SimFaults&)> set;
    std::optional<std::string> file;
    bool connects;
    const char *line1, *line2, *line3, *line4;
    int icon; // a bottom-row icon that must show
};

// The saved speed index "0" in the 115200 row differs from the simulator's index 4, so that row
// only connects if the session tries speeds beyond the one saved.
const SimRow kSimRows[] = {
    {"rover on a running caster link",
     [](ModemState& m, SimFaults&) {
         m.casterLink = true;
         m.srvAddress = "caster.ex";
         m.srvPort = "2101";
         m.srvMountpoint = "MP1";
         m.srvUser = "bob";
         m.srvPassword = "pw";
     },
     "2", true, "SN: TV0001234", "Svr: caster.ex /MP1", "Authorization: yes (bob)",
     "GPS Position: AUTO (TRIMBLE)", IDC_ICON_UNLINK},
    {"base with public IP and relay",
     [](ModemState& m, SimFaults&) {
         m.role = "SERVER";
         m.publicIp = "81.2.3.4";
         m.relay = 1;
     },
     "2", true, "Model: TELVARION SERVER", "SN: TV0001234", "Server IP: 81.2.3.4",
     "Server Port: 2101", IDC_ICON_RELAY},
    {"rover with the maker's receiver", [](ModemState& m, SimFaults&) { m.gpsSource = "QB-318"; },
     "2", true, "SN: TV0001234", "Mode: ZANTOR QB-318", "Baudrate: 9600", "", IDC_ICON_TO_SERVER},
    {"modem at 115200 found by the scan", [](ModemState& m, SimFaults&) { m.baudIndex = 4; }, "0",
     true, "SN: TV0001234", "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)",
     IDC_ICON_LINK},
    {"noise before every reply", [](ModemState&, SimFaults& f) { f.garbage = true; }, "2", true,
     "SN: TV0001234", "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)", IDC_ICON_LINK},
    {"slow replies", [](ModemState&, SimFaults& f) { f.latencyMs = 200; }, "2", true,
     "SN: TV0001234", "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)", IDC_ICON_LINK},
    // The matcher does not try a repeated first character again, so no reply is recognised.
    {"first character doubled never connects",
     [](ModemState&, SimFaults& f) { f.doubleFirstChar = true; }, "2", false, "", "", "", "", 0},
};

// The simulator lives in the fixture so it outlives the window, which TearDown destroys first.
class SimModemTest : public SessionRowTest<SimRow> {
protected:
    SimModem sim;
};
TELV_ROWS(SimModemTest, kSimRows);

TEST_P(SimModemTest, ConnectsAndShowsTheModem)
{
    const SimRow& c = GetParam();
    // Runs before AttachTo and Init so the simulator already holds the row's state when the
    // session first talks to it.
    c.set(sim.State(), sim.Faults());
    sim.AttachTo(port);
    Init(c.file);
    dlg->Click(IDC_CONNECT);
    if (!c.connects) {
        // Two ended cycles mean the session made more than one full attempt, so a connection that
        // is merely slow cannot pass as a failure.
        ASSERT_TRUE(Eventually([&] { return S().m_CyclesEnded >= 2; }));
        EXPECT_EQ(S().m_Connected.load(), 0);
        return;
    }
    ASSERT_TRUE(Connected());
    // Waiting three turns past the first poll gives the display rules polled replies to fill the
    // lines and icons from before they are read.
    const int turns = S().m_PollTurns;
    ASSERT_TRUE(Eventually([&] { return S().m_PollTurns >= turns + 3; }));
    EXPECT_EQ(TextOf(IDC_STATIC_SN), c.line1);
    EXPECT_EQ(TextOf(IDC_SER1), c.line2);
    EXPECT_EQ(TextOf(IDC_AUTH1), c.line3);
    EXPECT_EQ(TextOf(IDC_POSITION), c.line4);
    // These expectations hold on every row, so they come from simulator defaults that no row's set
    // touches.
    EXPECT_EQ(TextOf(IDC_FIRMWARE), "FW v3.0.12");
    EXPECT_TRUE(Visible(c.icon));
    EXPECT_TRUE(Visible(IDC_SIGNAL_3));
    EXPECT_EQ(TextOf(IDC_APN_INFO), "");
    EXPECT_EQ(S().m_SignalLevel.load(), 3);
}

} // namespace

namespace {

class SimModemRoleTest : public SessionTest {
protected:
    SimModem sim;
};

TEST_F(SimModemRoleTest, RoleChangeAndAutoConnectionReachTheModem)
{
    sim.AttachTo(port);
    Init();
    ConnectAndWait();
    // Each answer is queued before the click that raises its box: yes to the auto-connection
    // question, then yes and OK for the role change.
    backend.Answer(IDYES);
    dlg->Click(IDC_AUTO_CONNECTION);
    {
        // The simulator's state is read under its own mutex, the same lock SettingsBench takes
        // around State().
        std::lock_guard<std::mutex> lock(sim.Mutex());
        EXPECT_TRUE(sim.State().autoConnect);
    }
    backend.Answer(IDYES);
    backend.Answer(IDOK);
    dlg->Click(IDC_ICON_TO_SERVER);
    EXPECT_EQ(backend.BoxTexts().back(), "Telvarion SERVER");
    ASSERT_TRUE(Eventually([&] { return TextOf(IDC_STATIC_SN) == "Model: TELVARION SERVER"; }));
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(Visible(IDC_PIC_SERVER));
    EXPECT_TRUE(Visible(IDC_ICON_TO_CLIENT));
}

} // namespace

namespace {

// A level that changes on every answer (the simulator's signal_steps) reaches the session's
// history turn by turn, in the modem's order.
TEST_F(SimModemRoleTest, ChangingSignalLevelsFillTheHistoryInOrder)
{
    // The list "4, 1,2" is accepted despite the space. "4,x" and "4,100" are refused, and error is
    // filled for the stream on failure.
    std::string error;
    ASSERT_TRUE(SimConfig::Apply(sim.State(), sim.Faults(), "signal_steps", "4, 1,2", "", error))
        << error;
    EXPECT_FALSE(SimConfig::Apply(sim.State(), sim.Faults(), "signal_steps", "4,x", "", error));
    EXPECT_FALSE(SimConfig::Apply(sim.State(), sim.Faults(), "signal_steps", "4,100", "", error));
    sim.AttachTo(port);
    Init();
    ConnectAndWait();
    // Each answer differs from the one before, so every turn starts a run. Any gap maps to -9 so
    // that a lost modem fails the comparison, and resize keeps the first five runs, which repeat
    // the 4, 1, 2 cycle in order.
    ASSERT_TRUE(Eventually([&] { return S().m_SignalHistory.Runs().size() >= 5; }));
    std::vector<int> levels;
    for (const SignalHistory::Run& r : S().m_SignalHistory.Runs())
        levels.push_back(r.gap ? -9 : r.level);
    levels.resize(5);
    EXPECT_EQ(levels, (std::vector<int>{4, 1, 2, 4, 1}));
}

} // namespace

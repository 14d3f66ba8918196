/*
 * Drives the status panel's display rules directly on a started main window, with no worker
 * running, by writing session and caster-config fields and then reading back control texts,
 * visibility, check state and text colour. Each test walks a case table under SCOPED_TRACE on one
 * shared window. Each case therefore sets every field the rule under test reads, so values left
 * over from the previous case cannot decide the result. A few tests finish by setting a control by
 * hand and checking which outputs a rule leaves alone.
 */
#include <gtest/gtest.h>

#include "session/SessionFixture.h"
#include "session/StatusPanel.h"

namespace {

// Colours of the activity line, compared through GetTextColor: red when the server counts as not
// active, green when it does.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 125, 0};

// The display rules on the real main window, without any thread.
class StatusPanelTest : public SessionTest {
protected:
    // Init runs with the default "2" file but nothing clicks IDC_CONNECT, so the session fields
    // stay wherever each test puts them.
    void SetUp() override
    {
        SessionTest::SetUp();
        Init();
    }
    // Fills the next slot at m_ServerCount and then advances the count, so callers reset
    // m_ServerCount to 0 first. isDevice "1" marks the entry as another modem, and "0" marks a
    // caster.
    void AddServer(const char* name, const char* address, const char* port, const char* isDevice)
    {
        CasterConfig& cfg = dlg->Config();
        CasterServer& e = cfg.m_Servers[cfg.m_ServerCount++];
        e.m_Name = name;
        e.m_Address = address;
        e.m_Port = port;
        e.m_IsDevice = isDevice;
    }
};

// The rows encode the rules in order. QB-318 gives the receiver's own lines with 9600 whatever the
// baud index. WAVECOM or an empty source gives the emulator, whose speed comes from the index: 3
// gives 57600 and 4 gives 115200. Stream 1 shows the session's m_Srv* fields, as a caster or as a
// modem. Otherwise the config entry at m_ServerIndex is shown, and an index of 7, an index of -1
// or an empty list yields the bare labels.
TEST_F(StatusPanelTest, ClientLinesFirstMatchingRowWins)
{
    struct Case {
        const char* legend;
        const char* source;
        int stream;
        const char* srvIsDevice;
        int servers; // entries in the list: 0, or 2 (0 a caster, 1 another modem)
        const char* index;
        const char* auth;
        int baud;
        const char *l1, *l2, *l3;
    };
    const Case cases[] = {
        {"maker's receiver", "QB-318", 1, "0", 2, "0", "yes", 3, "Mode: ZANTOR QB-318",
         "Baudrate: 9600", ""},
        {"emulator shows the line speed", "WAVECOM", 1, "0", 2, "0", "yes", 3,
         "Mode: WAVECOM EMULATOR", "Baudrate: 57600", ""},
        {"no source counts as emulator", "", 0, "0", 0, "0", "yes", 4, "Mode: WAVECOM EMULATOR",
         "Baudrate: 115200", ""},
        {"streaming from a caster, auth", "TRIMBLE", 1, "0", 2, "0", "yes", 2, "Svr: srv.ex /MP1",
         "Authorization: yes (bob)", "GPS Position: AUTO (TRIMBLE)"},
        {"streaming from a caster, no auth", "TOPCON", 1, "0", 2, "0", "no", 2, "Svr: srv.ex /MP1",
         "Authorization: no", "GPS Position: AUTO (TOPCON)"},
        {"streaming from another modem", "UNKNOWN", 1, "1", 2, "0", "yes", 2,
         "TELVARION IP: srv.ex", "TELVARION Port: 2101", ""},
        {"empty list", "TRIMBLE", 0, "0", 0, "0", "yes", 2,
         "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)"},
        {"index beyond the list is no list", "TRIMBLE", 0, "0", 2, "7", "yes", 2,
         "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)"},
        {"negative index is no list", "TRIMBLE", 2, "0", 2, "-1", "yes", 2,
         "Svr:", "Authorization:", "GPS Position: AUTO (TRIMBLE)"},
        {"current caster with auth", "TRIMBLE", 0, "0", 2, "0", "yes", 2, "Svr: Home caster",
         "Authorization: yes (alice)", "GPS Position: AUTO (TRIMBLE)"},
        {"current caster without auth", "TRIMBLE", 2, "0", 2, "0", "no", 2, "Svr: Home caster",
         "Authorization: no", "GPS Position: AUTO (TRIMBLE)"},
        {"current entry is another modem", "UNKNOWN", 0, "0", 2, "1", "yes", 2,
         "Server: Base modem", "TELVARION IP: 10.0.0.9", "TELVARION Port: 5000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceSession& s = S();
        CasterConfig& cfg = dlg->Config();
        // Clears the list so this case's AddServer calls fill slots 0 and 1 again, giving "Home
        // caster" at 0 and "Base modem" at 1.
        cfg.m_ServerCount = 0;
        if (c.servers) {
            AddServer("Home caster", "caster.ex", "2101", "0");
            AddServer("Base modem", "10.0.0.9", "5000", "1");
        }
        cfg.m_ServerIndex = c.index;
        cfg.m_Auth = c.auth;
        cfg.m_AuthUser = "alice";
        // For a current caster entry, the user comes from the config's m_AuthUser (alice). For a
        // streaming caster, it comes from the session's m_SrvUser (bob).
        s.m_GpsSource = c.source;
        s.m_GpsMode = "AUTO";
        s.m_StreamState = c.stream;
        s.m_SrvIsDevice = c.srvIsDevice;
        s.m_SrvAddress = "srv.ex";
        s.m_SrvPort = "2101";
        s.m_SrvMountpoint = "MP1";
        s.m_SrvUser = "bob";
        // Only the emulator rows read this index.
        s.m_BaudIndex = c.baud;
        ClientLines(*dlg, s);
        EXPECT_EQ(TextOf(IDC_SER1), c.l1);
        EXPECT_EQ(TextOf(IDC_AUTH1), c.l2);
        EXPECT_EQ(TextOf(IDC_POSITION), c.l3);
    }
}

// Index -1 has no speed text. The first line still switches to the emulator, but the second line
// keeps whatever it held before the call.
TEST_F(StatusPanelTest, EmulatorLineKeepsItsTextForAnUnknownSpeed)
{
    dlg->SetText(IDC_AUTH1, "before");
    S().m_BaudIndex = -1;
    ClientLines(*dlg, S());
    EXPECT_EQ(TextOf(IDC_SER1), "Mode: WAVECOM EMULATOR");
    EXPECT_EQ(TextOf(IDC_AUTH1), "before");
}

// QB-318 and WAVECOM hide the auto-connection box and both link icons. Stream 1 shows the unlink
// icon. Streams 0 and 2 show the link icon, and 2 is rewritten to 0. The box is checked only for
// autoConnect 1.
TEST_F(StatusPanelTest, ClientIconsFollowSourceAndStream)
{
    const struct {
        const char* legend;
        const char* source;
        int stream, autoConnect;
        bool box, checked, link, unlink;
        int streamAfter;
    } cases[] = {
        {"maker's receiver hides all", "QB-318", 1, 1, false, false, false, false, 1},
        {"emulator hides all", "WAVECOM", 1, 0, false, false, false, false, 1},
        {"running link offers to finish", "TRIMBLE", 1, 1, true, true, false, true, 1},
        {"no link offers to connect", "TRIMBLE", 2, 2, true, false, true, false, 0},
        {"no answer offers to connect", "UNKNOWN", 0, 0, true, false, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        S().m_GpsSource = c.source;
        S().m_StreamState = c.stream;
        S().m_AutoConnect = c.autoConnect;
        // Sets the opposite of the expected check, so a pass shows that ClientIcons wrote the
        // check itself.
        dlg->SetCheck(IDC_AUTO_CONNECTION, !c.checked);
        ClientIcons(*dlg, S());
        EXPECT_EQ(Visible(IDC_AUTO_CONNECTION), c.box);
        if (c.box) {
            EXPECT_EQ(dlg->GetCheck(IDC_AUTO_CONNECTION), c.checked);
        }
        EXPECT_EQ(Visible(IDC_ICON_LINK), c.link);
        EXPECT_EQ(Visible(IDC_ICON_UNLINK), c.unlink);
        EXPECT_EQ(S().m_StreamState.load(), c.streamAfter);
    }
}

// Only the exact text "null\r\n" means no public IP: "null" without a line end and an empty string
// are both shown as addresses. Relay "1" adds the KVX suffix only when the server is active.
TEST_F(StatusPanelTest, ServerIpRuleTextsAndColour)
{
    const struct {
        const char* legend;
        const char* ip;
        const char* relay;
        const char *ipLine, *activity;
        Rgb colour;
    } cases[] = {
        {"no public IP", "null\r\n", "1", "Server IP: Not available", "Server: NOT ACTIVE", kRed},
        {"IP, relay off", "81.2.3.4\r\n", "0", "Server IP: 81.2.3.4", "Server: ACTIVE", kGreen},
        {"IP, relay on", "81.2.3.4\r\n", "1", "Server IP: 81.2.3.4", "Server: ACTIVE + KVX CONNECT",
         kGreen},
        {"not yet asked counts as known", "", "0", "Server IP: ", "Server: ACTIVE", kGreen},
        {"null without line end is an address", "null", "0", "Server IP: null", "Server: ACTIVE",
         kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        S().m_ServerIP = c.ip;
        S().m_RelayEnabled = c.relay;
        ServerIpRule(*dlg, S());
        EXPECT_EQ(TextOf(IDC_AUTH1), c.ipLine);
        EXPECT_EQ(TextOf(IDC_POSITION), "Server Port: 2101");
        EXPECT_EQ(TextOf(IDC_STATIC_SRV_ACTIVE), c.activity);
        EXPECT_EQ(dlg->GetTextColor(IDC_STATIC_SRV_ACTIVE), c.colour);
    }
    // After the relay query only the activity line changes.
    dlg->SetText(IDC_AUTH1, "kept");
    S().m_ServerIP = "81.2.3.4\r\n";
    S().m_RelayEnabled = "1";
    ServerIpRule(*dlg, S(), true);
    EXPECT_EQ(TextOf(IDC_AUTH1), "kept");
    EXPECT_EQ(TextOf(IDC_STATIC_SRV_ACTIVE), "Server: ACTIVE + KVX CONNECT");
}

// Of the four firmware strings, only "2.7.1" offers the caster. "12.0" lands with "3.0.12", so
// ordering versions as text, which puts "12.0" before "3.0.12", would fail that row.
TEST_F(StatusPanelTest, ServerLayoutOffersCasterOrRelayByFirmware)
{
    const struct {
        const char* firmware;
        bool caster, relay;
    } cases[] = {
        {"2.7.1", true, false}, {"3.0.12", false, true}, {"", false, true}, {"12.0", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        S().m_FirmwareVersion = c.firmware;
        // "null" in the serial number becomes "SN: Not available", checked on every row.
        S().m_SerialNumber = "null";
        ServerLayout(*dlg, S());
        EXPECT_EQ(Visible(IDC_ICON_CASTER), c.caster);
        EXPECT_EQ(Visible(IDC_ICON_RELAY), c.relay);
        EXPECT_EQ(TextOf(IDC_STATIC_SN), "Model: TELVARION SERVER");
        EXPECT_EQ(TextOf(IDC_SER1), "SN: Not available");
        for (int id :
             {IDC_PIC_SERVER, IDC_CONFIG_GROUP, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE, IDC_SER1,
              IDC_AUTH1, IDC_POSITION, IDC_ICON_APN, IDC_ICON_GPS, IDC_ICON_TO_CLIENT})
            EXPECT_TRUE(Visible(id)) << id;
        EXPECT_FALSE(Visible(IDC_PIC_CLIENT));
        EXPECT_FALSE(Visible(IDC_ICON_TO_SERVER));
    }
}

// Levels -1 to 4 each show exactly one control in the range IDC_SIGNAL_M1 to IDC_SIGNAL_4. Levels
// 7, 5 and -2 show none, yet shownSignal still records them. The closing 2 after -2 shows that a
// level which changes back is drawn again.
TEST_F(StatusPanelTest, SignalIconShowsOneIconPerLevel)
{
    const struct {
        int level;
        int icon; // 0: none
    } cases[] = {{-1, 1010}, {0, 1011}, {1, 1012}, {2, 1013}, {3, 1014},
                 {4, 1015},  {7, 0},    {5, 0},    {-2, 0},   {2, 1013}};
    PollState p;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        p.signal = c.level;
        SignalIcon(*dlg, p);
        EXPECT_EQ(p.shownSignal, c.level);
        for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
            EXPECT_EQ(Visible(id), id == c.icon) << id;
    }
    // An unchanged level leaves the icons alone.
    dlg->ShowControl(IDC_SIGNAL_0, true);
    SignalIcon(*dlg, p);
    EXPECT_TRUE(Visible(IDC_SIGNAL_0));
}

// sim 0 gives "No SIM" and forces the signal to -1 only when afterReply is true, while apn 0 gives
// "APN not ready". In mode 1, a missing SIM, missing APN or signal 0 also sets m_ServerIP to
// "null\r\n" and writes the red not-active lines. Mode 2 never touches the IP.
TEST_F(StatusPanelTest, SimLineAndTheServerFallback)
{
    const struct {
        const char* legend;
        int mode, apn, sim, signal;
        bool afterReply;
        const char* line;
        int signalAfter;
        bool ipLost;
    } cases[] = {
        {"no SIM right after the reply", 2, 1, 0, 3, true, "No SIM", -1, false},
        {"no SIM on a later turn", 2, 1, 0, 3, false, "No SIM", 3, false},
        {"APN not ready", 2, 0, 5, 3, true, "APN not ready", 3, false},
        {"ready", 2, 1, 5, 3, true, "", 3, false},
        {"server without SIM", 1, 1, 0, 3, true, "No SIM", -1, true},
        {"server without APN", 1, 0, 5, 3, false, "APN not ready", 3, true},
        {"server without coverage", 1, 1, 5, 0, false, "", 0, true},
        {"server ready", 1, 1, 5, 2, false, "", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        S().m_Mode = c.mode;
        // The IP and its line are reset on every case, because a server row sets m_ServerIP to
        // "null\r\n".
        S().m_ServerIP = "81.2.3.4\r\n";
        dlg->SetText(IDC_AUTH1, "Server IP: 81.2.3.4");
        PollState p;
        p.apnState = c.apn;
        p.simState = c.sim;
        p.signal = c.signal;
        SimLine(*dlg, S(), p, c.afterReply);
        EXPECT_EQ(TextOf(IDC_APN_INFO), c.line);
        EXPECT_EQ(p.signal, c.signalAfter);
        EXPECT_EQ(S().m_ServerIP == "null\r\n", c.ipLost);
        if (c.ipLost) {
            EXPECT_EQ(TextOf(IDC_AUTH1), "Server IP: Not available");
            EXPECT_EQ(TextOf(IDC_STATIC_SRV_ACTIVE), "Server: NOT ACTIVE");
            EXPECT_EQ(dlg->GetTextColor(IDC_STATIC_SRV_ACTIVE), kRed);
        } else {
            EXPECT_EQ(TextOf(IDC_AUTH1), "Server IP: 81.2.3.4");
        }
    }
}

TEST_F(StatusPanelTest, SerialAndGpsLines)
{
    // The literal "null" is replaced, but an empty serial is printed as it stands, giving "SN: ".
    // In GpsLine, MANUAL shows the mode alone, while AUTO adds the source in parentheses.
    S().m_SerialNumber = "null";
    EXPECT_EQ(SerialLine(S()), "SN: Not available");
    S().m_SerialNumber = "TV42";
    EXPECT_EQ(SerialLine(S()), "SN: TV42");
    S().m_SerialNumber = "";
    EXPECT_EQ(SerialLine(S()), "SN: ");
    S().m_GpsMode = "MANUAL";
    S().m_GpsSource = "TRIMBLE";
    EXPECT_EQ(GpsLine(S()), "GPS Position: MANUAL");
    S().m_GpsMode = "AUTO";
    EXPECT_EQ(GpsLine(S()), "GPS Position: AUTO (TRIMBLE)");
}

} // namespace

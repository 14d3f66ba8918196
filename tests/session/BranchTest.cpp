/*
 * Parameterised session tests that connect a fake modem once per table row, then check which
 * configuration queries the program sent and how the window's lines, colours and icons end up for
 * each role and reply. QueryLines cuts the modem's recorded lines down to the span from the
 * configuration query to the first polling line, so each row's query order can be compared
 * exactly. Server rows vary the IP reply, relay flag and firmware; client rows vary the position
 * reply; match rows vary the reported caster address against a three-entry caster list and check
 * what is written to disk. Plain fixture tests change modem state under its lock while polling
 * runs and wait for the window to follow.
 */
#include "session/SessionFixture.h"

namespace {

// Exact colours the status line is compared against; green is 0,125,0, so a window using any other
// green fails the comparison.
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 125, 0};

// Lines sent from the configuration query up to the first polling line.
std::vector<std::string> QueryLines(const FakeModem& modem)
{
    std::vector<std::string> out;
    // The flag stays false until the configuration query appears, so detection lines sent earlier,
    // such as DEVICE?, are dropped.
    bool in = false;
    for (const auto& l : modem.Lines()) {
        // The flag is set before the push, so the query itself is the first element of the result.
        if (l.text == "#GETCFG?") in = true;
        // #APN is checked before the push, so it and every later line are left out; if it never
        // comes, the result runs to the end of the log.
        if (l.text == "#APN") break;
        if (in) out.push_back(l.text);
    }
    return out;
}

struct ServerRow {
    const char* legend;
    // nullptr makes the test replace the IP? answer with an empty override instead of setting an
    // address.
    const char* ipReply; // nullptr: IP? is not answered
    const char* relay;
    const char* firmware;
    // Expected texts of IDC_AUTH1 and IDC_STATIC_SRV_ACTIVE; an empty ipLine means the IP line
    // stays blank.
    const char *ipLine, *activity;
    Rgb colour;
    // Expected visibility of the caster icon; the relay icon is expected to show exactly when this
    // is false.
    bool casterIcon;
};

// The relay digit becomes the first comma field of the modem's BRD answer; the last row shows an
// unanswered IP query leaving the IP line empty while the server is still reported ACTIVE in
// green.
const ServerRow kServerRows[] = {
    {"public IP and relay, firmware 2", "81.2.3.4", "1", "2.4.0", "Server IP: 81.2.3.4",
     "Server: ACTIVE + KVX CONNECT", kGreen, true},
    {"public IP without relay", "81.2.3.4", "0", "3.0.1", "Server IP: 81.2.3.4", "Server: ACTIVE",
     kGreen, false},
    {"no public IP", "null", "1", "3.0.1", "Server IP: Not available", "Server: NOT ACTIVE", kRed,
     false},
    {"IP query unanswered counts as known", nullptr, "0", "2.0", "", "Server: ACTIVE", kGreen,
     true},
};

using ServerBranchTest = SessionRowTest<ServerRow>;
TELV_ROWS(ServerBranchTest, kServerRows);

TEST_P(ServerBranchTest, QueriesAndLayout)
{
    const ServerRow& c = GetParam();
    modem.role = "SERVER";
    modem.firmware = c.firmware;
    // Builds for example "1,kvx.example,2102" for the first row.
    modem.brd = std::string(c.relay) + ",kvx.example,2102";
    if (c.ipReply)
        modem.ip = c.ipReply;
    else
        modem.overrides["IP?"] = "";
    Init();
    ConnectAndWait();
    std::vector<std::string> expected = {"#GETCFG?", "IP?", "#GETGGA?", "#GETBRD?"};
    // Worked example for the unanswered row: five more IP? inserted at index 2 give GETCFG?, six
    // IP?, GETGGA?, GETBRD?, that is six attempts before moving on.
    if (!c.ipReply) expected.insert(expected.begin() + 2, 5, "IP?"); // six attempts
    EXPECT_EQ(QueryLines(modem), expected);
    // In the server layout the model goes on the SN line and the serial number moves to IDC_SER1.
    EXPECT_EQ(TextOf(IDC_STATIC_SN), "Model: TELVARION SERVER");
    EXPECT_EQ(TextOf(IDC_SER1), "SN: TV0001");
    EXPECT_EQ(TextOf(IDC_AUTH1), c.ipLine);
    EXPECT_EQ(TextOf(IDC_STATIC_SRV_ACTIVE), c.activity);
    EXPECT_EQ(dlg->GetTextColor(IDC_STATIC_SRV_ACTIVE), c.colour);
    EXPECT_EQ(TextOf(IDC_FIRMWARE), std::string("FW v") + c.firmware);
    EXPECT_EQ(Visible(IDC_ICON_CASTER), c.casterIcon);
    EXPECT_EQ(Visible(IDC_ICON_RELAY), !c.casterIcon);
    EXPECT_TRUE(Visible(IDC_PIC_SERVER));
    EXPECT_TRUE(Visible(IDC_ICON_TO_CLIENT));
    EXPECT_FALSE(Visible(IDC_ICON_TO_SERVER));
    EXPECT_FALSE(Visible(IDC_ICON_UPDATE));
    // A server never sends the auto-connection query that caster-capable client rows send.
    EXPECT_EQ(modem.Count("#AUTO?"), 0);
}

TEST_F(SessionTest, ServerLookingForItsLostIpOnceItHasCoverage)
{
    modem.role = "SERVER";
    modem.ip = "null";
    Init();
    ConnectAndWait();
    // At least three IP? queries show the program keeps asking while the modem answers "null".
    ASSERT_TRUE(Eventually([&] { return modem.Count("IP?") >= 3; }));
    {
        // The IP is changed under the modem's lock because the worker keeps querying it at the
        // same time.
        auto lock = modem.Lock();
        modem.ip = "81.2.3.4";
    }
    // The two lines and the colour are set one after the other by the worker.
    ASSERT_TRUE(Eventually([&] {
        return TextOf(IDC_AUTH1) == "Server IP: 81.2.3.4" &&
               TextOf(IDC_STATIC_SRV_ACTIVE) == "Server: ACTIVE" &&
               dlg->GetTextColor(IDC_STATIC_SRV_ACTIVE) == kGreen;
    })) << TextOf(IDC_AUTH1) << " / " << TextOf(IDC_STATIC_SRV_ACTIVE);
    // Checked again after the wait so a colour mismatch is reported on its own line.
    EXPECT_EQ(dlg->GetTextColor(IDC_STATIC_SRV_ACTIVE), kGreen);
    // Once known it is not asked again.
    const int asked = modem.Count("IP?");
    // #SIGNALONCE counts polling rounds: after five more of them, IP? may have grown by at most
    // one, allowing for a query already under way when the count was taken.
    const int signals = modem.Count("#SIGNALONCE");
    ASSERT_TRUE(Eventually([&] { return modem.Count("#SIGNALONCE") >= signals + 5; }));
    EXPECT_LE(modem.Count("IP?"), asked + 1);
}

struct ClientRow {
    const char* legend;
    // nullptr makes the test give #GETGGA? an empty override instead of a position answer.
    const char* gga; // nullptr: no answer
    // casterQueries: #AUTO?, #STCONNECT and ADDRSERVER? follow the position query; pollsLink:
    // polling later repeats #STCONNECT.
    bool casterQueries, pollsLink;
    // Expected texts of IDC_SER1 and IDC_POSITION.
    const char *l1, *l3;
    // Expected visibility of the auto-connection check box.
    bool box;
    const char* sourceAfter;
    int autoAfter, streamAfter; // the session's auto-connection and stream state after polling
};

// The QB-318 and WAVECOM receivers skip the caster queries and show a Mode line; Trimble, Topcon,
// unknown and manual positions show "Svr:" and the check box. A manual position ends with source
// UNKNOWN, and Topcon alone among the caster rows polls no link and keeps stream state 0.
const ClientRow kClientRows[] = {
    {"maker's receiver", "AUTO,QB-318,COM0", false, false, "Mode: ZANTOR QB-318", "", false,
     "QB-318", 0, 1},
    {"emulator", "AUTO,WAVECOM,COM0", false, false, "Mode: WAVECOM EMULATOR", "", false, "WAVECOM",
     0, 1},
    {"Trimble", "AUTO,TRIMBLE,COM1", true, true, "Svr:", "GPS Position: AUTO (TRIMBLE)", true,
     "TRIMBLE", 1, 2},
    {"Topcon", "AUTO,TOPCON,COM4", true, false, "Svr:", "GPS Position: AUTO (TOPCON)", true,
     "TOPCON", 1, 0},
    {"unknown receiver", "AUTO,UNKNOWN,COM0", true, true, "Svr:", "GPS Position: AUTO (UNKNOWN)",
     true, "UNKNOWN", 1, 2},
    {"manual position is an unknown receiver", "MANUAL,41.387400,2.168600", true, true,
     "Svr:", "GPS Position: MANUAL", true, "UNKNOWN", 1, 2},
    {"position unanswered", nullptr, false, false, "Mode: WAVECOM EMULATOR", "", true, "", 0, 1},
};

using ClientBranchTest = SessionRowTest<ClientRow>;
TELV_ROWS(ClientBranchTest, kClientRows);

TEST_P(ClientBranchTest, QueriesLinesAndIcons)
{
    const ClientRow& c = GetParam();
    // Auto-connection is on at the modem, so rows that run the caster queries expect the check box
    // ticked.
    modem.autoOn = true;
    if (c.gga)
        modem.gga = c.gga;
    else
        modem.overrides["#GETGGA?"] = "";
    Init();
    ConnectAndWait();
    std::vector<std::string> expected = {"#GETCFG?", "#GETGGA?"};
    // Unanswered position: six #GETGGA? in all, after which the row expects the emulator Mode line
    // but a visible check box.
    if (!c.gga) expected.insert(expected.end(), 5, "#GETGGA?");
    // The three caster queries come straight after the position query.
    if (c.casterQueries) expected.insert(expected.end(), {"#AUTO?", "#STCONNECT", "ADDRSERVER?"});
    EXPECT_EQ(QueryLines(modem), expected);
    EXPECT_EQ(TextOf(IDC_STATIC_SN), "SN: TV0001");
    EXPECT_EQ(TextOf(IDC_SER1), c.l1);
    EXPECT_EQ(TextOf(IDC_POSITION), c.l3);
    EXPECT_EQ(TextOf(IDC_STATIC_SRV_ACTIVE), "");
    EXPECT_EQ(Visible(IDC_AUTO_CONNECTION), c.box);
    if (c.casterQueries) {
        EXPECT_TRUE(dlg->GetCheck(IDC_AUTO_CONNECTION));
        EXPECT_TRUE(Visible(IDC_ICON_LINK)) << "the modem has no caster link: offer one";
        EXPECT_FALSE(Visible(IDC_ICON_UNLINK));
    }
    EXPECT_TRUE(Visible(IDC_PIC_CLIENT));
    EXPECT_FALSE(Visible(IDC_PIC_SERVER));
    EXPECT_TRUE(Visible(IDC_ICON_TO_SERVER));
    EXPECT_TRUE(Visible(IDC_ICON_CASTER));
    // Polling asks for the caster link only for Trimble and unknown receivers; an OFF answer
    // then marks the stream as stopped.
    ASSERT_TRUE(Eventually([&] { return modem.Count("#SIGNALONCE") >= 3; }));
    // The one #STCONNECT already counted in the query sequence is subtracted; for Topcon 1 - 1 =
    // 0, so no polling link query, matching pollsLink false.
    const int linkQueries = modem.Count("#STCONNECT") - (c.casterQueries ? 1 : 0);
    EXPECT_EQ(linkQueries > 0, c.pollsLink);
    // The three session fields are read inside Paused, together, while the worker keeps polling.
    Paused([&] {
        EXPECT_EQ(S().m_AutoConnect.load(), c.autoAfter);
        EXPECT_EQ(S().m_StreamState.load(), c.streamAfter);
        EXPECT_EQ(S().m_GpsSource.str(), c.sourceAfter);
    });
}

TEST_F(SessionTest, PolledCasterLinkSwitchesTheLinkIcons)
{
    Init();
    ConnectAndWait();
    // A fresh session reports no caster link, so the link icon is offered.
    EXPECT_TRUE(Visible(IDC_ICON_LINK));
    {
        auto lock = modem.Lock();
        modem.linkOn = true;
    }
    // One icon is shown, then the other hidden, then the state kept: wait for all.
    Eventually([&] { return Visible(IDC_ICON_UNLINK) && !Visible(IDC_ICON_LINK); });
    EXPECT_TRUE(Visible(IDC_ICON_UNLINK));
    EXPECT_FALSE(Visible(IDC_ICON_LINK));
    {
        auto lock = modem.Lock();
        modem.linkOn = false;
    }
    Eventually([&] {
        // The wait also covers stream state 2, which an OFF link answer sets, so the state check
        // below does not race the worker.
        return Visible(IDC_ICON_LINK) && !Visible(IDC_ICON_UNLINK) && S().m_StreamState.load() == 2;
    });
    EXPECT_TRUE(Visible(IDC_ICON_LINK));
    EXPECT_FALSE(Visible(IDC_ICON_UNLINK));
    EXPECT_EQ(S().m_StreamState.load(), 2);
}

struct MatchRow {
    const char* legend;
    const char* addr;
    bool linkOn;
    // Expected m_ServerIndex as a string; user, srvAddress and l1 are the expected auth user,
    // session server address and IDC_SER1 text.
    const char* index; // m_ServerIndex afterwards
    const char *user, *srvAddress, *l1;
    // Whether a configuration file can be loaded from the directory afterwards.
    bool saved;
};

// Addresses are host, port, mountpoint, user, password. The user counts in matching: eve against
// Home B's bob matches nothing, so index 0, alice and "Svr: Home A" stay and nothing is saved.
// Streaming adds "/MP1" to the line, and the device entry is shown as "Server:" with user "null".
const MatchRow kMatchRows[] = {
    {"caster with credentials", "caster.b,2101,MP1,bob,pw", false, "1", "bob", "Home B",
     "Svr: Home B", true},
    {"same caster while streaming", "caster.b,2101,MP1,bob,pw", true, "1", "bob", "Home B",
     "Svr: Home B /MP1", true},
    {"another modem", "10.0.0.9,5000,x,y", false, "2", "null", "Base modem", "Server: Base modem",
     true},
    {"other credentials match nothing", "caster.b,2101,MP1,eve,pw", false, "0", "alice", "caster.b",
     "Svr: Home A", false},
    {"unset address", "null,null,null,null,null", false, "0", "alice", "null", "Svr: Home A",
     false},
};

using CasterMatchTest = SessionRowTest<MatchRow>;
TELV_ROWS(CasterMatchTest, kMatchRows);

TEST_P(CasterMatchTest, ReportedCasterIsMatchedToTheListAndSaved)
{
    const MatchRow& c = GetParam();
    modem.addr = c.addr;
    modem.linkOn = c.linkOn;
    Init();
    CasterConfig& cfg = dlg->Config();
    // Cleared first so the three entries below sit at indexes 0 to 2.
    cfg.Reset();
    const char* rows[][6] = {{"Home A", "caster.a", "2101", "alice", "pa", "0"},
                             {"Home B", "caster.b", "2101", "bob", "pw", "0"},
                             {"Base modem", "10.0.0.9", "5000", "", "", "1"}};
    for (auto& r : rows) {
        // Appends an entry by taking the next free slot and raising the count.
        CasterServer& e = cfg.m_Servers[cfg.m_ServerCount++];
        e.m_Name = r[0];
        e.m_Address = r[1];
        e.m_Port = r[2];
        e.m_User = r[3];
        e.m_Password = r[4];
        // Only Base modem is marked as a device, which the matching row shows with the "Server:"
        // prefix.
        e.m_IsDevice = r[5];
        e.m_Version = "1";
    }
    // Home A starts as the current caster, so rows that match nothing keep index 0, user alice and
    // its name on the line.
    ChooseServer(cfg, 0);
    cfg.m_HasCurrent = 1;
    // The APN block already holds the modem's values: only a match saves.
    cfg.m_Carrier = "yes";
    // Copying the modem's own APN values changes nothing, so whether a file appears depends on the
    // caster match alone.
    cfg.m_CarrierApn = modem.apn;
    cfg.m_CarrierUser = modem.apnUser;
    cfg.m_CarrierPassword = modem.apnPassword;

    ConnectAndWait();
    EXPECT_EQ(TextOf(IDC_SER1), c.l1);
    Paused([&] {
        // The configuration's own recursive mutex is held while its fields are read.
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        EXPECT_EQ(cfg.m_ServerIndex.str(), c.index);
        EXPECT_EQ(cfg.m_AuthUser.str(), c.user);
        EXPECT_EQ(S().m_SrvAddress.str(), c.srvAddress);
    });
    CasterConfig onDisk;
    // A result of 1 means a saved file was read; rows with saved false expect any other result.
    EXPECT_EQ(LoadCasterConfig(onDisk, dir.path()) == 1, c.saved);
    if (c.saved) {
        EXPECT_EQ(onDisk.m_ServerIndex.str(), c.index);
        EXPECT_EQ(onDisk.m_AuthUser.str(), c.user);
        EXPECT_EQ(onDisk.m_HasCurrent, 1);
    }
}

TEST_F(SessionTest, ModemApnIsCopiedIntoTheCasterConfiguration)
{
    modem.apn = "telv.apn";
    modem.apnUser = "u1";
    modem.apnPassword = "p1";
    Init();
    {
        CasterConfig& cfg = dlg->Config();
        CasterServer& e = cfg.m_Servers[cfg.m_ServerCount++];
        e.m_Name = "Home";
        // The single entry is made current before connecting, with no address set.
        ChooseServer(cfg, 0);
        cfg.m_HasCurrent = 1; // the carrier block is written only with a current caster
    }
    ConnectAndWait();
    Paused([&] {
        std::lock_guard<std::recursive_mutex> lock(dlg->Config().mutex);
        EXPECT_EQ(dlg->Config().m_Carrier.str(), "yes");
        EXPECT_EQ(dlg->Config().m_CarrierApn.str(), "telv.apn");
    });
    CasterConfig onDisk;
    // Asserted because every check below reads the loaded file.
    ASSERT_EQ(LoadCasterConfig(onDisk, dir.path()), 1);
    EXPECT_EQ(onDisk.m_Carrier.str(), "yes");
    EXPECT_EQ(onDisk.m_CarrierApn.str(), "telv.apn");
    EXPECT_EQ(onDisk.m_CarrierUser.str(), "u1");
    EXPECT_EQ(onDisk.m_CarrierPassword.str(), "p1");
}

} // namespace

// The caster-link icon: finishing a connection, connecting to another modem, to the fixed
// mountpoint or through the chooser; the lines sent and what each answer leads to.
#include <gtest/gtest.h>

#include "caster/CasterLink.h"
#include "caster/ConnectDialog.h"
#include "caster/ScriptedModem.h"
#include "caster/SourceTable.h"
#include "res/MainWindowIds.h"
#include "support/BoxPointer.h"

namespace {
const std::string kConfigured = "Telvarion configured. When you press OK, application will exit.";
const std::vector<Chunk> kSignalOk = {{"SIGNAL OFF\r\n<OK\r\n"}};

// Builds one STR row of a source table from five varying fields, the rest fixed; for example
// Str("MADRID", "Madrid", "RTCM 3.0", "0", "B") is 82 characters, "STR;MADRID;Madrid;RTCM
// 3.0;1004(1);...;1;0;GEN;none;B;N;9600" plus CRLF, with sol as the solution field and auth as the
// authentication field.
std::string Str(const std::string& mp, const std::string& id, const std::string& fmt,
                const std::string& sol, const std::string& auth)
{
    return "STR;" + mp + ";" + id + ";" + fmt + ";1004(1);2;GPS;NET;ESP;40.4;-3.7;1;" + sol +
           ";GEN;none;" + auth + ";N;9600\r\n";
}
// A whole successful listing in one chunk: CMD_OK, the header, two STR rows and the closing tokens
// up to <OK; the chooser shows MADRID at index 0 and NETVRS at index 1.
const std::string kTable = "CMD_OK\r\nSOURCETABLE 200 OK\r\n" +
                           Str("MADRID", "Madrid", "RTCM 3.0", "0", "B") +
                           Str("NETVRS", "Network", "CMR+", "1", "N") +
                           "ENDSOURCETABLE\r\nSHUTDOWN\r\n<OK\r\n";

// A session over a memory line, up but with its worker not started (the pause then holds at
// once), and the main window's controls without the window.
struct LinkBench : CasterBench {
    // Gets the icon changes and, through ClickLinkIcon, EndDialog(0); its Ended() tells whether a
    // click closed the window.
    Dialog dlg{102};
    // A second name for the bench's session s, so writes through either name reach the same
    // object.
    DeviceSession& ds = s;

    LinkBench()
    {
        // With m_Connected at 0 a click does nothing at all.
        ds.m_Connected = 1;
        // State 2 makes a click start a connection; the StopConnection cases set 1, where a click
        // asks to finish the link instead.
        ds.m_StreamState = 2;
        ds.m_GpsMode = "AUTO";
        ds.m_GpsSource = "TRIMBLE";
        // The default entry is a caster (isDevice "0") on version "2" with the automatic
        // mountpoint off, so a plain click lists the table and opens the chooser.
        SetEntry("caster.example.net", "2101", "2", "0");
        // Icons as they stand with no link: link shown, finish hidden; finishing a link must swap
        // them back to this.
        dlg.ShowControl(IDC_ICON_LINK, true);
        dlg.ShowControl(IDC_ICON_UNLINK, false);
    }
    // Rewrites slot 0 and makes it the only, current entry; isDevice "1" leads to #CONNECT2 to
    // another modem, and mountpointAuto "yes" on a caster entry connects to m_Mountpoint without
    // listing.
    void SetEntry(const std::string& address, const std::string& p, const std::string& version,
                  const std::string& isDevice, const std::string& mountpointAuto = "no")
    {
        CasterConfig& cfg = ds.m_CasterConfig;
        // The recursive mutex is held over the whole batch of writes, so the entry and the current
        // index change together.
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        CasterServer& e = cfg.m_Servers[0];
        e.m_Name = "Home caster";
        e.m_Address = address;
        e.m_Port = p;
        e.m_Version = version;
        e.m_IsDevice = isDevice;
        e.m_User = "rover";
        e.m_Password = "secret";
        cfg.m_ServerCount = 1;
        // Clearing m_HasCurrent is what makes a click show CasterMsg::kNoCaster instead of
        // connecting.
        cfg.m_HasCurrent = 1;
        cfg.m_ServerIndex = "0";
        // Only the exact text "yes" adds the " rover:secret" pair to a Connect line.
        cfg.m_Auth = "yes";
        cfg.m_AuthUser = "rover";
        cfg.m_AuthPassword = "secret";
        // Used only on the fixed-mountpoint path, where it gives ".../FIXED" in the Connect line.
        cfg.m_Mountpoint = "FIXED";
        cfg.m_MountpointAuto = mountpointAuto;
    }
    // What the window's link icons do: the work, then the window ends on a relaying modem.
    void ClickLinkIcon()
    {
        // The window ends with 0 only when CasterLinkClicked returns true, as after <OK to a
        // Connect or OK to #CONNECT2; refused, unanswered or cancelled attempts leave it open.
        if (CasterLinkClicked(ds, dlg)) dlg.EndDialog(0);
    }
    // Every test checks this is false after a click, so each path that pauses the worker must
    // release it, on failure too.
    bool WorkerHeld() const { return ds.m_Gate.Paused(); }
};
} // namespace

// Versions "1" and "2" put the number and a comma before the host, any other version but "3" puts
// nothing, and version "3" goes out as 2 with a longer host and "user.host:password" whatever the
// auth setting.
TEST(ConnectToMountpoint, LineByProtocolAndAuthentication)
{
    struct Case {
        const char* legend;
        std::string version, auth;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"NTRIP 1.0 with credentials", "1", "yes", "#CONNECT 1,cas.net:2101/MP rover:secret\r\n"},
        {"NTRIP 1.0 without: no blank after the mountpoint", "1", "no", "#CONNECT 1,cas.net:2101/MP\r\n"},
        {"NTRIP 2.0 with credentials", "2", "yes", "#CONNECT 2,cas.net:2101/MP rover:secret\r\n"},
        {"NTRIP 2.0 without", "2", "no", "#CONNECT 2,cas.net:2101/MP\r\n"},
        {"IBSS always carries credentials (auth yes)", "3", "yes",
         "#CONNECT 2,cas.net.ibss.trimbleos.com:2101/MP rover.cas.net:secret\r\n"},
        {"IBSS always carries credentials (auth no)", "3", "no",
         "#CONNECT 2,cas.net.ibss.trimbleos.com:2101/MP rover.cas.net:secret\r\n"},
        {"other version with credentials", "9", "yes", "#CONNECT cas.net:2101/MP rover:secret\r\n"},
        {"other version without", "0", "no", "#CONNECT cas.net:2101/MP\r\n"},
        {"any auth text but yes counts as no", "2", "Yes", "#CONNECT 2,cas.net:2101/MP\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // A fresh bench per case, so Written() and the boxes hold only this case's traffic.
        CasterBench b;
        b.SetCaster("cas.net", "2101", c.version, "0");
        b.s.m_CasterConfig.m_Auth = c.auth;
        // CMD_OK and <OK in one chunk, so the first send already succeeds and only one line is
        // written.
        b.modem.On("#CONNECT", {{"CMD_OK\r\n<OK\r\n"}});
        EXPECT_EQ(ConnectToMountpoint(b.s, "MP", ConnectVariant::Fixed, &b.window), kConnectOk);
        EXPECT_EQ(b.port.Written(), c.line);
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{kConfigured});
    }
}

// Each reply maps to one result code and exactly one box; only ERROR 4_3 differs between the
// variants, the chooser's text ending with a period.
TEST(ConnectToMountpoint, OutcomeTable)
{
    struct Case {
        const char* legend;
        std::vector<Chunk> answer;
        int outcome;
        std::string fixedText, chooserText, caption;
        int sends;
        bool accepted; // the caster took the line (CMD_OK) and the wait for <OK began
    };
    // Retries: CMD_ERROR is sent once, complete silence gives six sends, and CMD_OK followed by
    // silence stops after one send with kConnectNoAnswer, text "Error" and an empty caption.
    const std::vector<Case> cases = {
        {"<OK after CMD_OK", {{"CMD_OK\r\n"}, {"<OK\r\n", 2000}}, kConnectOk, kConfigured,
         kConfigured, "", 1, true},
        {"ERROR 4_1", {{"CMD_OK\r\nERROR 4_1\r\n"}}, kConnectNotResponding,
         CasterMsg::kNotResponding, CasterMsg::kNotResponding, "ERROR", 1, true},
        {"ERROR 4_2", {{"CMD_OK\r\nERROR 4_2\r\n"}}, kConnectNotAuthorized,
         CasterMsg::kNotAuthorized, CasterMsg::kNotAuthorized, "ERROR", 1, true},
        {"ERROR 4_3", {{"CMD_OK\r\nERROR 4_3\r\n"}}, kConnectBadMountpoint, "Invalid Mountpoint",
         "Invalid Mountpoint.", "ERROR", 1, true},
        {"ERROR 5", {{"CMD_OK\r\nERROR 5\r\n"}}, kConnectError, CasterMsg::kConnectionError,
         CasterMsg::kConnectionError, "ERROR", 1, true},
        {"CMD_ERROR: not retried", {{"CMD_ERROR\r\n"}}, kConnectError,
         CasterMsg::kConnectionError, CasterMsg::kConnectionError, "ERROR", 1, false},
        {"no answer: six sends", {}, kConnectError, CasterMsg::kConnectionError,
         CasterMsg::kConnectionError, "ERROR", 6, false},
        {"CMD_OK, then a minute of silence", {{"CMD_OK\r\n"}}, kConnectNoAnswer, "Error", "Error",
         "", 1, true},
    };
    // Every case runs once per variant, so a single row covers both the fixed and the chooser
    // path.
    for (ConnectVariant v : {ConnectVariant::Fixed, ConnectVariant::Chooser}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.legend) + (v == ConnectVariant::Fixed ? " (fixed)" : " (chooser)"));
            CasterBench b;
            b.modem.On("#CONNECT", c.answer);
            EXPECT_EQ(ConnectToMountpoint(b.s, "MP", v, &b.window), c.outcome);
            const auto boxes = b.backend.Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, v == ConnectVariant::Fixed ? c.fixedText : c.chooserText);
            EXPECT_EQ(boxes[0].caption, c.caption);
            // Each box must pass NormalPointerOverWait, and the wait-cursor depth must be back at
            // 0 below, so the cursor nesting ends balanced.
            EXPECT_TRUE(NormalPointerOverWait(boxes[0]));
            EXPECT_EQ(b.modem.Count("#CONNECT"), c.sends);
            EXPECT_TRUE(DebugOut::Contains("Sending Connect command...\r\n"));
            // The CMD_OK and waiting lines appear only after acceptance, while the CMD_Error line
            // is logged otherwise, also when nothing at all came back.
            EXPECT_EQ(DebugOut::Contains("CMD_OK received...\r\n"), c.accepted);
            EXPECT_EQ(DebugOut::Contains("Waiting for <OK ...\r\n"), c.accepted);
            EXPECT_EQ(DebugOut::Contains("CMD_Error received...\r\n"), !c.accepted);
            EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
        }
    }
}

// A click before the session is up writes nothing to the port and shows no box.
TEST(CasterLink, ClickDoesNothingBeforeTheSessionIsUp)
{
    LinkBench b;
    b.ds.m_Connected = 0;
    b.ClickLinkIcon();
    EXPECT_EQ(b.port.Written(), "");
    EXPECT_TRUE(b.backend.Boxes().empty());
}

// Without a current entry the click only shows kNoCaster: nothing is written and no chooser runs.
TEST(CasterLink, ClickWithoutACurrentCasterAsksToChooseOne)
{
    LinkBench b;
    b.ds.m_CasterConfig.m_HasCurrent = 0;
    b.ClickLinkIcon();
    EXPECT_EQ(b.port.Written(), "");
    ASSERT_EQ(b.backend.Boxes().size(), 1u);
    EXPECT_EQ(b.backend.Boxes()[0].text, CasterMsg::kNoCaster);
    EXPECT_TRUE(b.backend.ModalRuns().empty());
}

// An entry with isDevice "1" always sends "#CONNECT2 address:port" and no mountpoint, even with
// the automatic mountpoint set to "yes".
TEST(CasterLink, DeviceEntrySendsConnect2EvenWithTheAutomaticMountpoint)
{
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "OK comes" : "no OK");
        LinkBench b;
        b.SetEntry("10.1.2.3", "5000", "2", "1", "yes");
        // Without a scripted OK the line is sent six times in all, then an "Error" box appears and
        // the window stays open.
        if (answered) b.modem.On("#CONNECT2", {{"OK\r\n"}});
        b.ClickLinkIcon();
        EXPECT_EQ(b.modem.Count("#CONNECT2 10.1.2.3:5000\r\n"), answered ? 1 : 6);
        EXPECT_EQ(b.modem.Count("#CONNECT "), 0);
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{answered ? kConfigured : "Error"});
        EXPECT_TRUE(NormalPointerOverWait(b.backend.Boxes().at(0)));
        EXPECT_EQ(b.dlg.Ended(), answered);
        if (answered) {
            EXPECT_EQ(b.dlg.Result(), 0);
        }
        EXPECT_FALSE(b.WorkerHeld());
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    }
}

// The fixed path sends one Connect to m_Mountpoint with no #LIST before it; the window ends only
// on <OK.
TEST(CasterLink, FixedMountpointConnectsWithoutAListing)
{
    struct Case {
        const char* legend;
        std::string answer;
        std::string message;
        bool ends;
    };
    const std::vector<Case> cases = {
        {"confirmed: the application ends", "CMD_OK\r\n<OK\r\n", kConfigured, true},
        {"mountpoint refused", "CMD_OK\r\nERROR 4_3\r\n", "Invalid Mountpoint", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LinkBench b;
        b.SetEntry("caster.example.net", "2101", "1", "0", "yes");
        b.modem.On("#CONNECT", {{c.answer}});
        b.ClickLinkIcon();
        // Version "1" and auth "yes" give "1," before the host and the credentials after "/FIXED".
        EXPECT_EQ(b.port.Written(), "#CONNECT 1,caster.example.net:2101/FIXED rover:secret\r\n");
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_TRUE(NormalPointerOverWait(b.backend.Boxes().at(0)));
        EXPECT_EQ(b.dlg.Ended(), c.ends);
        EXPECT_FALSE(b.WorkerHeld());
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
        // The fixed path logs its pause and resume lines but not the waiting line that the chooser
        // path logs.
        EXPECT_TRUE(DebugOut::Contains("CONNECTMOUNTPOINT: Thread Pausat ...\r\n"));
        EXPECT_TRUE(DebugOut::Contains("CONNECTMOUNTPOINT: Thread Activat ...\r\n"));
        EXPECT_FALSE(DebugOut::Contains("CONNECTMOUNTPOINT: Esperant ...\r\n"));
    }
}

// The chooser fills its list from the STR rows, selects the first, and rewrites four detail lines
// on each selection.
TEST(CasterLink, ChooserListsTheTableAndShowsTheSelection)
{
    LinkBench b;
    b.modem.On("#SIGNAL OFF", kSignalOk);
    b.modem.On("#LIST", {{kTable}});
    std::vector<std::string> items, first, second;
    // Runs while the chooser is open, with the worker still paused.
    b.backend.OnModal(166, [&](Dialog& d) {
        // The mountpoint is a row's first cell.
        for (int i = 0; i < d.GetCount(IDC_MOUNTPOINT_LIST); ++i) {
            const std::string row = d.GetItemText(IDC_MOUNTPOINT_LIST, i);
            // A row's cells are split by tabs, so the text before the first tab is its mountpoint.
            items.push_back(row.substr(0, row.find('\t')));
        }
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), 0);
        auto lines = [&] {
            return std::vector<std::string>{d.GetText(IDC_MOUNTPOINT_NAME), d.GetText(IDC_MOUNTPOINT_AUTH),
                                            d.GetText(IDC_MOUNTPOINT_FORMAT), d.GetText(IDC_MOUNTPOINT_SOLUTION)};
        };
        first = lines();
        // Going from row 0 to row 1 must refresh all four detail lines.
        d.SelectItem(IDC_MOUNTPOINT_LIST, 1);
        second = lines();
        EXPECT_FALSE(d.IsVisible(2)); // "Cancelar" is there but hidden
        // Escape is the way out, since the Cancel button is hidden.
        d.PressEscape();
    });
    b.ClickLinkIcon();
    EXPECT_EQ(b.backend.ModalRuns(), std::vector<int>{166});
    EXPECT_EQ(items, (std::vector<std::string>{"MADRID", "NETVRS"}));
    // Solution "0" shows as Simple Base and "1" as VRS; authentication "B" shows as Basic and "N"
    // as None.
    EXPECT_EQ(first, (std::vector<std::string>{"Name: Madrid", "Authorization: Basic",
                                               "Format: RTCM 3.0", "Solution: Simple Base"}));
    EXPECT_EQ(second, (std::vector<std::string>{"Name: Network", "Authorization: None",
                                                "Format: CMR+", "Solution: VRS"}));
    // Escape closes without sending anything after the listing.
    EXPECT_EQ(b.modem.Count("#CONNECT"), 0);
    EXPECT_FALSE(b.WorkerHeld());
    EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    EXPECT_TRUE(DebugOut::Contains("CONNECT: Esperant ...\r\n"));
    EXPECT_TRUE(DebugOut::Contains("CONNECT: Thread Pausat ...\r\n"));
}

// Inside the chooser, CMD_ERROR keeps it open for another try, any reply after CMD_OK closes it,
// and only <OK also ends the main window.
TEST(CasterLink, ChooserOutcomes)
{
    struct Case {
        const char* legend;
        std::vector<std::vector<Chunk>> answers; // to each Connect, in order
        std::vector<std::string> messages;
        bool chooserEnds, windowEnds;
    };
    const std::vector<Case> cases = {
        {"CMD_ERROR keeps the chooser open; a second Connect sends again",
         {{{"CMD_ERROR\r\n"}}, {{"CMD_ERROR\r\n"}}},
         {CasterMsg::kConnectionError, CasterMsg::kConnectionError}, false, false},
        {"ERROR 4_2 after CMD_OK closes it", {{{"CMD_OK\r\nERROR 4_2\r\n"}}},
         {CasterMsg::kNotAuthorized}, true, false},
        {"ERROR 4_3 closes it", {{{"CMD_OK\r\nERROR 4_3\r\n"}}}, {"Invalid Mountpoint."}, true,
         false},
        {"<OK ends the application", {{{"CMD_OK\r\n<OK\r\n"}}}, {kConfigured}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LinkBench b;
        b.modem.On("#SIGNAL OFF", kSignalOk);
        b.modem.On("#LIST", {{kTable}});
        std::vector<bool> endedAfter;
        bool heldInside = false;
        // Picks NETVRS, then presses OK once per scripted answer, scripting #CONNECT again before
        // each press and stopping early if the chooser has closed.
        b.backend.OnModal(166, [&](Dialog& d) {
            d.SelectItem(IDC_MOUNTPOINT_LIST, 1);
            heldInside = b.WorkerHeld();
            for (const auto& answer : c.answers) {
                if (d.Ended()) break;
                b.modem.On("#CONNECT", answer);
                d.Click(IDOK);
                endedAfter.push_back(d.Ended());
            }
            // If every press left the chooser open, Escape closes it so the click can return.
            if (!d.Ended()) d.PressEscape();
        });
        b.ClickLinkIcon();
        EXPECT_TRUE(heldInside) << "the chooser runs inside the pause";
        // One Connect line per press, each to the row picked in the chooser.
        EXPECT_EQ(b.modem.Count("#CONNECT 2,caster.example.net:2101/NETVRS rover:secret\r\n"),
                  int(c.answers.size()));
        EXPECT_EQ(b.backend.BoxTexts(), c.messages);
        // Only the last press decides whether the chooser closed; in the two-press case the first
        // must have left it open.
        EXPECT_EQ(endedAfter.back(), c.chooserEnds);
        if (c.answers.size() > 1) {
            EXPECT_FALSE(endedAfter.front());
        }
        EXPECT_EQ(b.dlg.Ended(), c.windowEnds);
        EXPECT_FALSE(b.WorkerHeld()) << "the worker is resumed after the chooser";
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    }
}

// A CAS row is not a mountpoint, so the list stays empty; OK and Enter then do nothing and the
// detail labels keep their blank form.
TEST(CasterLink, ChooserOverAnEmptyTableOnlyCloses)
{
    LinkBench b;
    b.modem.On("#SIGNAL OFF", kSignalOk);
    b.modem.On("#LIST", {{"CMD_OK\r\nCAS;x;2101\r\nENDSOURCETABLE\r\nSHUTDOWN\r\n<OK\r\n"}});
    b.backend.OnModal(166, [&](Dialog& d) {
        EXPECT_EQ(d.GetCount(IDC_MOUNTPOINT_LIST), 0);
        d.Click(IDOK);
        d.PressEnter();
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(d.GetText(IDC_MOUNTPOINT_NAME), "Name :");
        EXPECT_EQ(d.GetText(IDC_MOUNTPOINT_SOLUTION), "Solution :");
        d.PressEscape();
    });
    b.ClickLinkIcon();
    EXPECT_EQ(b.backend.ModalRuns(), std::vector<int>{166});
    EXPECT_EQ(b.modem.Count("#CONNECT"), 0);
    EXPECT_TRUE(b.backend.Boxes().empty());
}

// A CMD_ERROR to #LIST shows "Error 2", opens no chooser and still releases the worker.
TEST(CasterLink, FailedListingOpensNoChooser)
{
    LinkBench b;
    b.modem.On("#SIGNAL OFF", kSignalOk);
    b.modem.On("#LIST", {{"CMD_ERROR\r\n"}});
    b.ClickLinkIcon();
    EXPECT_TRUE(b.backend.ModalRuns().empty());
    EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{"Error 2"});
    EXPECT_FALSE(b.WorkerHeld());
    EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
}

// With the link up, a click asks Yes/No first; No sends nothing, and Yes sends #STOPCONNECTION up
// to six times.
TEST(CasterLink, StopConnection)
{
    struct Case {
        const char* legend;
        int answer; // to the question
        std::string isDevice;
        bool okComes;
        std::vector<std::string> boxes;
        int sends;
        std::vector<std::string> lines; // 1006-1008 afterwards ("" = unchanged)
    };
    // Must match the question box text byte for byte, prefix included.
    const std::string q = "\xC2\xBF" "Do you want to finish current connection?";
    const std::vector<Case> cases = {
        {"No: nothing is sent", IDNO, "0", false, {q}, 0, {"", "", ""}},
        {"<OK comes, caster entry", IDYES, "0", true, {q, "Connection Finished"}, 1,
         {"Svr: Home caster", "Authorization: yes (rover)", "GPS Position: AUTO (TRIMBLE)"}},
        {"<OK comes, modem entry", IDYES, "1", true, {q, "Connection Finished"}, 1,
         {"Server: Home caster", "TELVARION IP: caster.example.net", "TELVARION Port: 2101"}},
        {"no <OK: given up after six sends", IDYES, "0", false, {q, "Error"}, 6, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LinkBench b;
        b.SetEntry("caster.example.net", "2101", "2", c.isDevice);
        // Link up: stream state 1, finish icon shown, link icon hidden.
        b.ds.m_StreamState = 1;
        b.dlg.ShowControl(IDC_ICON_LINK, false);
        b.dlg.ShowControl(IDC_ICON_UNLINK, true);
        // Cleared first, so a line left alone reads back as "".
        for (int id : {IDC_SER1, IDC_AUTH1, IDC_POSITION}) b.dlg.SetText(id, "");
        if (c.okComes) b.modem.On("#STOPCONNECTION", {{"<OK\r\n"}});
        // Answers are used in order: the reply to the question, then OK for the "Connection
        // Finished" box.
        b.backend.Answer(c.answer);
        if (c.okComes) b.backend.Answer(IDOK);
        b.ClickLinkIcon();
        EXPECT_EQ(b.backend.BoxTexts(), c.boxes);
        EXPECT_EQ(b.backend.Boxes()[0].caption, "Attention");
        EXPECT_EQ(b.backend.Boxes()[0].buttons, MB_YESNO);
        if (c.boxes.size() > 1) {
            EXPECT_TRUE(NormalPointerOverWait(b.backend.Boxes().at(1)));
        }
        EXPECT_EQ(b.modem.Count("#STOPCONNECTION\r\n"), c.sends);
        // Only a <OK brings the state back to 2 and swaps the icons; after No or six unanswered
        // sends the link stays as it was.
        EXPECT_EQ(b.ds.m_StreamState.load(), c.okComes ? 2 : 1);
        EXPECT_EQ(b.dlg.IsVisible(IDC_ICON_LINK), c.okComes);
        EXPECT_EQ(b.dlg.IsVisible(IDC_ICON_UNLINK), !c.okComes);
        // On success a caster entry fills server, authorization and GPS position lines, while a
        // modem entry fills server, IP and port lines instead.
        EXPECT_EQ(b.dlg.GetText(IDC_SER1), c.lines[0]);
        EXPECT_EQ(b.dlg.GetText(IDC_AUTH1), c.lines[1]);
        EXPECT_EQ(b.dlg.GetText(IDC_POSITION), c.lines[2]);
        EXPECT_FALSE(b.WorkerHeld());
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
        // The pause is logged only when Yes starts the exchange.
        EXPECT_EQ(DebugOut::Contains("DISCONNECT: Thread Pausat ...\r\n"), c.answer == IDYES);
    }
}

namespace {
// Each exchange with the modem must come from another thread while a progress window with template
// 170 is shown, one window per exchange.
TEST(CasterLink, EveryExchangeRunsOffTheWindowThreadUnderAProgressWindow)
{
    const std::string table = Str("MADRID", "Madrid", "RTCM 3.0", "0", "B") +
                              Str("NETVRS", "Network", "CMR+", "1", "N");
    // The listing as read after CMD_OK, up to the end token.
    const size_t listed = std::string("SOURCETABLE 200 OK\r\n").size() + table.size() +
                          std::string("ENDSOURCETABLE").size();
    // Expected third line of the listing window, with listed/1000 to one decimal; the two rows are
    // 82 and 79 characters, so listed is 20 + 161 + 14 = 195 and the text reads "Received 0.2 kB".
    char received[64];
    std::snprintf(received, sizeof received, "Received %.1f kB in 0 s at 115200 bit/s",
                  double(listed) / 1000.0);
    struct Case {
        const char* legend;
        std::function<void(LinkBench&)> setUp;
        std::vector<std::vector<std::string>> windows; // each progress window's texts
    };
    const std::vector<Case> cases = {
        {"listing, then Connect in the chooser",
         [](LinkBench& b) {
             b.modem.On("#SIGNAL OFF", kSignalOk);
             b.modem.On("#LIST", {{kTable}});
             b.modem.On("#CONNECT", {{"CMD_OK\r\nERROR 4_3\r\n"}});
             // Pressing OK at once connects to the preselected first row, MADRID.
             b.backend.OnModal(166, [](Dialog& d) { d.Click(IDOK); });
         },
         {{"Receiving the source table of Home caster...", "Mountpoints kept: 2", received},
          {"Connecting to MADRID...", "", ""}}},
        {"fixed mountpoint",
         [](LinkBench& b) {
             b.SetEntry("caster.example.net", "2101", "1", "0", "yes");
             b.modem.On("#CONNECT", {{"CMD_OK\r\nERROR 4_3\r\n"}});
         },
         {{"Connecting to FIXED...", "", ""}}},
        {"another modem",
         [](LinkBench& b) {
             b.SetEntry("10.1.2.3", "5000", "1", "1");
             b.modem.On("#CONNECT2", {{"OK\r\n"}});
         },
         {{"Connecting to Home caster...", "", ""}}},
        {"finishing the connection",
         [](LinkBench& b) {
             b.ds.m_StreamState = 1;
             b.backend.Answer(IDYES);
             b.modem.On("#STOPCONNECTION", {{"<OK\r\n"}});
         },
         {{"Finishing the caster connection...", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        LinkBench b;
        // Index 4 is the setting under which the received line is expected to read 115200 bit/s.
        b.ds.m_BaudIndex = 4;
        c.setUp(b);
        b.ClickLinkIcon();
        // Every port write must carry a thread id other than this test's thread, the one that ran
        // the click.
        EXPECT_TRUE(b.modem.AllWrittenOffThread(std::this_thread::get_id()))
            << "the window's thread talked to the modem itself";
        std::vector<std::vector<std::string>> windows;
        for (const HeadlessBackend::BusyRun& r : b.backend.BusyRuns()) {
            EXPECT_EQ(r.templateId, 170);
            windows.push_back(r.texts);
        }
        // Windows are compared in order, so in the chooser case the listing window must come
        // before the Connect window.
        EXPECT_EQ(windows, c.windows);
        EXPECT_FALSE(b.WorkerHeld());
    }
}
} // namespace

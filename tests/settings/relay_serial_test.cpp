// The relay broadcast and serial-number dialogs, and the window lines rewritten after them.
#include <gtest/gtest.h>

#include "app/MainDialog.h"
#include "caster/ScriptedModem.h"
#include "link/Commands.h"
#include "settings/SettingsBench.h"
#include "settings/SettingsDialogs.h"
#include "support/BoxPointer.h"
#include "support/LegendName.h"

namespace {
// Both #SETBRD forms end with this password, so the tests compare whole lines against what the
// modem received. Separately, they check that no control in the dialog ever shows the password.
const std::string kUploadPassword = Cmd::RelayUploadPassword();
// Only the first field differs between the two commands: 1 switches the relay on and 0 switches it
// off. The host and port match what the dialog displays.
const std::string kSetBrdOn = "#SETBRD,1,kvxconnect.zantor.com,2102," + kUploadPassword;
const std::string kSetBrdOff = "#SETBRD,0,kvxconnect.zantor.com,2102," + kUploadPassword;
} // namespace

// Opening the dialog sends nothing. The enable box gates the seven information controls, and
// clicking it twice returns them to disabled.
TEST(BroadcastDialog, OpensUntickedWithTheInformationFilledButDisabled)
{
    SettingsBench b;
    cBroadcastDialog dlg(&b.s, &b.owner);
    dlg.OnInitDialog();
    EXPECT_FALSE(dlg.GetCheck(IDC_BRD_ENABLE));
    EXPECT_EQ(dlg.GetText(IDC_BRD_HOST), "kvxconnect.zantor.com");
    EXPECT_EQ(dlg.GetText(IDC_BRD_PORT), "2102");
    EXPECT_EQ(dlg.GetText(IDC_BRD_MOUNTPOINT), "TV0001234");
    EXPECT_EQ(dlg.GetText(IDC_BRD_TEXT),
              "It will upload base data to Zantor KVX Connect.\r\nYour Telvarion rover will get "
              "data from your base\r\nTelvarion from KVX Connect server.\r\n\r\nIn Telvarion "
              "Rover you must introduce the follow IP,\r\nPort and select this Mountpoint:");
    for (int id : {IDC_BRD_HOST_LABEL, IDC_BRD_HOST, IDC_BRD_PORT_LABEL, IDC_BRD_PORT,
                   IDC_BRD_MOUNTPOINT_LABEL, IDC_BRD_MOUNTPOINT, IDC_BRD_TEXT})
        EXPECT_FALSE(dlg.IsEnabled(id)) << id;
    dlg.Click(IDC_BRD_ENABLE);
    EXPECT_TRUE(dlg.IsEnabled(IDC_BRD_HOST));
    EXPECT_TRUE(dlg.IsEnabled(IDC_BRD_TEXT));
    dlg.Click(IDC_BRD_ENABLE);
    EXPECT_FALSE(dlg.IsEnabled(IDC_BRD_MOUNTPOINT));
    // The upload password is the modem's business only.
    for (int id : dlg.ControlIds())
        EXPECT_EQ(dlg.GetText(id).find(kUploadPassword), std::string::npos) << id;
    // Opening the dialog and toggling the box leaves the line silent; only OK sends a command.
    EXPECT_TRUE(b.Lines().empty());
}

// There is one row for each outcome of pressing OK. lines holds the exact commands the modem saw
// and boxes the message texts in order. relayAfter is the session flag and modemRelay is the
// simulator's own state.
struct RelayRow {
    const char* legend;
    const char* relayBefore;
    bool tick; // the box as OK is pressed
    bool refused;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int result; // -1: stays open
    const char* relayAfter;
    int modemRelay;
};

// The second row shows that the off command is sent even when nothing changes. In the refused row
// there are three attempts before the error box. Both the flag and the modem stay at 0, and the
// dialog stays open.
const RelayRow kRelayRows[] = {
    {"ticked sends 1", "0", true, false, {kSetBrdOn}, {SettingsMsg::kBrdDone}, 4, "1", 1},
    {"unticked sends 0 even when already off", "0", false, false, {kSetBrdOff},
     {SettingsMsg::kBrdDone}, 4, "0", 0},
    {"unticking a running service", "1", false, false, {kSetBrdOff}, {SettingsMsg::kBrdDone}, 4,
     "0", 0},
    {"refused three times: error, flag kept", "0", true, true,
     {kSetBrdOn, kSetBrdOn, kSetBrdOn}, {SettingsMsg::kBrdError}, -1, "0", 0},
};

class RelayTest : public ::testing::TestWithParam<RelayRow> {};
// ByLegend names each instance after its row's legend, so a failure points straight at the row.
INSTANTIATE_TEST_SUITE_P(Rows, RelayTest, ::testing::ValuesIn(kRelayRows), ByLegend());

TEST_P(RelayTest, Apply)
{
    const RelayRow& c = GetParam();
    SettingsBench b;
    b.s.m_RelayEnabled = c.relayBefore;
    if (c.refused) b.Refuse("#SETBRD");
    cBroadcastDialog dlg(&b.s, &b.owner);
    dlg.OnInitDialog();
    // The box is clicked only when its state differs from the row's tick. Each row then presses OK
    // with the wanted state, whatever the dialog opened with.
    if (dlg.GetCheck(IDC_BRD_ENABLE) != c.tick) dlg.Click(IDC_BRD_ENABLE);
    dlg.Click(IDOK);
    EXPECT_EQ(b.Lines(), c.lines);
    EXPECT_EQ(b.backend.BoxTexts(), c.boxes);
    // Every row shows at least one box. The assertion guards the index into the first box rather
    // than assuming one exists.
    ASSERT_FALSE(b.backend.Boxes().empty());
    EXPECT_EQ(b.backend.Boxes()[0].caption, "Attention");
    // The box must come up with the normal pointer rather than the wait pointer. The debug line
    // confirms the pause was taken, and the next check confirms the gate was released again, on
    // the refused path too.
    EXPECT_TRUE(NormalPointerOverWait(b.backend.Boxes()[0])) << "the worker is still held";
    EXPECT_TRUE(DebugOut::Contains("Broadcast: Thread Pausat ...\r\n"));
    EXPECT_FALSE(b.s.m_Gate.Paused());
    // Ended and Result are compared only for rows with a result of 0 or more; -1 means OK left the
    // dialog open.
    EXPECT_EQ(dlg.Ended(), c.result >= 0);
    if (c.result >= 0) EXPECT_EQ(dlg.Result(), c.result);
    EXPECT_EQ(b.s.m_RelayEnabled.str(), c.relayAfter);
    EXPECT_EQ(b.Modem().relay, c.modemRelay);
}

// before seeds the session's number and answer is the reply given to the yes/no question. refuse
// names the command the modem turns down, or is null for none.
struct SerialRow {
    const char* legend;
    const char* before; // m_SerialNumber
    std::string typed;
    int answer;
    const char* refuse;
    std::vector<std::string> lines;
    std::vector<std::string> boxes;
    int result;
    std::string after;
};

// These are exactly 25 characters, the longest text the field takes; the row with one more
// character is refused before anything is sent.
const std::string k25 = "ABCDEFGHIJKLMNOPQRSTUVWXY";
// This is the question box followed by the done box, the sequence for every run whose write is
// acknowledged.
const std::vector<std::string> kSnDone = {SettingsMsg::kSnQuestion, SettingsMsg::kSnDone};

// In the UTF-8 row, 18 letters are followed by a two-byte sequence at bytes 19 and 20, then three
// letters. A cut at 19 bytes would split the sequence, so the record keeps only the 18 letters,
// although the full text is sent. A refused #SERIE gives six identical sends and an error. A
// refused read-back retries SERIE? six times after one accepted write and still ends as done, with
// the old number kept.
const SerialRow kSerialRows[] = {
    {"a new number is written and read back", "TV0001234", "TV0009999", IDYES, nullptr,
     {"#SERIE TV0009999", "SERIE?"}, kSnDone, 1, "TV0009999"},
    {"25 characters are taken, the record keeps 19", "TV0001234", k25, IDYES, nullptr,
     {"#SERIE " + k25, "SERIE?"}, kSnDone, 1, k25.substr(0, 19)},
    {"a cut never splits a character", "TV0001234", "ABCDEFGHIJKLMNOPQR\xC3\xA9XYZ", IDYES,
     nullptr, {"#SERIE ABCDEFGHIJKLMNOPQR\xC3\xA9XYZ", "SERIE?"}, kSnDone, 1,
     "ABCDEFGHIJKLMNOPQR"},
    {"26 characters: OK does nothing", "TV0001234", k25 + "Z", IDYES, nullptr, {}, {}, -1,
     "TV0001234"},
    {"unchanged: no question, nothing sent", "TV0001234", "TV0001234", IDYES, nullptr, {}, {}, 1,
     "TV0001234"},
    {"an empty field sends the word and a blank", "TV0001234", "", IDYES, nullptr,
     {"#SERIE ", "SERIE?"}, kSnDone, 1, "null"},
    {"No sends nothing", "TV0001234", "TV0009999", IDNO, nullptr, {}, {SettingsMsg::kSnQuestion},
     -1, "TV0001234"},
    {"refused: error after six sends, number kept", "TV0001234", "TV0009999", IDYES, "#SERIE",
     std::vector<std::string>(6, "#SERIE TV0009999"),
     {SettingsMsg::kSnQuestion, SettingsMsg::kSnError}, -1, "TV0001234"},
    {"read-back refused: still configured, number kept", "TV0001234", "TV0009999", IDYES,
     "SERIE?", {"#SERIE TV0009999", "SERIE?", "SERIE?", "SERIE?", "SERIE?", "SERIE?", "SERIE?"},
     kSnDone, 1, "TV0001234"},
};

class SerialTest : public ::testing::TestWithParam<SerialRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, SerialTest, ::testing::ValuesIn(kSerialRows), ByLegend());

TEST_P(SerialTest, Apply)
{
    const SerialRow& c = GetParam();
    SettingsBench b;
    b.s.m_SerialNumber = c.before;
    if (c.refuse) b.Refuse(c.refuse);
    // Answers are used in the order the boxes appear. The first answers the yes/no question and
    // the second dismisses the done or error box; rows that stop earlier leave it unused.
    b.backend.Answer(c.answer);
    b.backend.Answer(IDOK);
    cUpdateSerialNumber dlg(&b.s, &b.owner);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_SN_EDIT, c.typed);
    dlg.Click(IDOK);
    EXPECT_EQ(b.Lines(), c.lines);
    EXPECT_EQ(b.backend.BoxTexts(), c.boxes);
    const auto boxes = b.backend.Boxes();
    // Only runs that reach the modem show two boxes. The first is the captioned question; the
    // second is an uncaptioned result box that must appear with the normal pointer once the wait
    // is over.
    if (boxes.size() > 1) {
        EXPECT_EQ(boxes[0].caption, "Attention");
        EXPECT_EQ(boxes[1].caption, "");
        EXPECT_TRUE(NormalPointerOverWait(boxes[1]));
        EXPECT_TRUE(DebugOut::Contains("SN UPDATE: Esperant ...\r\n"));
    }
    // The gate is released on every path, including No, the refused rows and the 26-character row.
    EXPECT_FALSE(b.s.m_Gate.Paused());
    EXPECT_EQ(dlg.Ended(), c.result >= 0);
    if (c.result >= 0) EXPECT_EQ(dlg.Result(), c.result);
    EXPECT_EQ(b.s.m_SerialNumber.str(), c.after);
}

TEST(SerialNumberDialog, TheNullMarkerOpensAnEmptyField)
{
    // The marker is recognised with or without a trailing CR LF. Both the edit field and the
    // status line treat it as having no number.
    for (const char* marker : {"null", "null\r\n"}) {
        SettingsBench b;
        b.s.m_SerialNumber = marker;
        cUpdateSerialNumber dlg(&b.s, &b.owner);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.GetText(IDC_SN_EDIT), "");
        EXPECT_EQ(SerialStatusLine(b.s), "SN: Not available");
    }
}

// A CR LF inside the text is stopped before anything is sent: one message box appears, no lines go
// out, and the dialog stays open.
TEST(SerialNumberDialog, ALineBreakIsRefusedWithAMessage)
{
    SettingsBench b;
    cUpdateSerialNumber dlg(&b.s, &b.owner);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_SN_EDIT, "TV1\r\nRESET");
    dlg.Click(IDOK);
    EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{SettingsMsg::kSnLineBreak});
    EXPECT_TRUE(b.Lines().empty());
    EXPECT_FALSE(dlg.Ended());
}

TEST(SerialNumberDialog, AReadBackBrokenOffBeforeItsEndKeepsTheOldNumberWhole)
{
    SettingsBench b;
    // From here on, the scripted replies answer instead of the simulator, so the read-back can be
    // cut short.
    ScriptedModem scripted(b.port); // takes the line over from the simulator
    scripted.On("#SERIE", {{"<OK\r\n"}});
    // This reply never gets its closing <OK, so each SERIE? goes unanswered and is retried to six
    // tries. The write was acknowledged, so the done box still appears, and the number stays at
    // the bench's starting value instead of taking the partial one.
    scripted.On("SERIE?", {{"Serial number:XX99"}}); // and then nothing
    b.backend.Answer(IDYES);
    b.backend.Answer(IDOK);
    cUpdateSerialNumber dlg(&b.s, &b.owner);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_SN_EDIT, "XX9999");
    dlg.Click(IDOK);
    EXPECT_EQ(scripted.Count("SERIE?"), 6);
    EXPECT_EQ(b.backend.BoxTexts(), kSnDone);
    EXPECT_EQ(b.s.m_SerialNumber.str(), "TV0001234");
}

// The window's side: Shift opens the dialog; the status lines follow the session afterwards.
struct WindowBench {
    SettingsBench b;
    // The window is built on the bench's directory, port and clock, so its lines and boxes are
    // observed through the same bench.
    CTelvarionPCDlg win{b.dir.path(), b.port, b.clock};
    // This is a reference into the window's own session, so fields set here are what the window
    // reads.
    DeviceSession& s = win.Session();
    WindowBench()
    {
        s.m_Connected = 1;
        s.m_Mode = 2;
        s.m_SerialNumber = "TV0001234";
        s.m_RelayEnabled = "0";
        // The server address keeps a trailing CR LF.
        s.m_ServerIP = "83.44.10.2\r\n";
    }
};

// Without Shift, a click runs no modal at all. With Shift it runs modal 167 exactly once, and the
// registered handler cancels it.
TEST(SerialNumberWindow, OnlyAShiftClickOpensTheDialog)
{
    WindowBench w;
    w.win.ShowControl(IDC_FIRMWARE, true);
    w.b.backend.SetShift(false);
    w.win.Click(IDC_FIRMWARE);
    EXPECT_TRUE(w.b.backend.ModalRuns().empty());
    w.b.backend.SetShift(true);
    w.b.backend.OnModal(167, [](Dialog& d) { d.Click(IDCANCEL); });
    w.win.Click(IDC_FIRMWARE);
    EXPECT_EQ(w.b.backend.ModalRuns(), std::vector<int>{167});
}

TEST(SerialNumberWindow, TheSerialLineIsRewrittenAfterEveryRun)
{
    // The mode selects the status line: 2 writes IDC_STATIC_SN and 1 writes IDC_SER1, while the
    // null marker becomes Not available. Each run is cancelled, so the rewrite does not depend on
    // any modem traffic.
    struct Row {
        const char* legend;
        int mode;
        const char* serial;
        int line;
        const char* text;
    } rows[] = {
        {"client: line 1005", 2, "TV0001234", IDC_STATIC_SN, "SN: TV0001234"},
        {"server: line 1006", 1, "TV0001234", IDC_SER1, "SN: TV0001234"},
        {"null marker", 2, "null", IDC_STATIC_SN, "SN: Not available"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        WindowBench w;
        w.s.m_Mode = r.mode;
        w.s.m_SerialNumber = r.serial;
        w.b.backend.SetShift(true);
        w.b.backend.OnModal(167, [](Dialog& d) { d.Click(IDCANCEL); });
        w.win.OnSerialNumber();
        EXPECT_EQ(w.win.GetText(r.line), r.text);
        EXPECT_TRUE(w.b.Lines().empty()) << "Cancel sends nothing";
    }
}

TEST(RelayWindow, CancelStillRewritesTheServerLine)
{
    for (const char* relay : {"0", "1"}) {
        SCOPED_TRACE(relay);
        WindowBench w;
        w.s.m_Mode = 1;
        w.s.m_RelayEnabled = relay;
        // The stale text proves that the line is rewritten even though Cancel changes nothing. The
        // relay flag alone decides whether the suffix is added.
        w.win.SetText(IDC_STATIC_SRV_ACTIVE, "stale");
        w.b.backend.OnModal(169, [](Dialog& d) { d.Click(IDCANCEL); });
        w.win.OnBroadcastService();
        EXPECT_EQ(w.win.GetText(IDC_STATIC_SRV_ACTIVE),
                  std::string(relay) == "1" ? "Server: ACTIVE + KVX CONNECT" : "Server: ACTIVE");
        EXPECT_TRUE(w.b.Lines().empty());
    }
}

TEST(RelayWindow, AnAcknowledgedChangeShowsOnTheServerLine)
{
    WindowBench w;
    w.s.m_Mode = 1;
    // The handler ticks the box from its unticked opening state, so OK sends the on command.
    w.b.backend.OnModal(169, [](Dialog& d) {
        d.Click(IDC_BRD_ENABLE);
        d.Click(IDOK);
    });
    // This answer dismisses the done box that follows the acknowledged command.
    w.b.backend.Answer(IDOK);
    w.win.OnBroadcastService();
    EXPECT_EQ(w.b.Lines(), std::vector<std::string>{kSetBrdOn});
    // The server line now shows the relay, read from the session that the dialog updated.
    EXPECT_EQ(w.win.GetText(IDC_STATIC_SRV_ACTIVE), "Server: ACTIVE + KVX CONNECT");
}

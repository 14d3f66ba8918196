// The APN options: what is sent for each change, what is stored, what the user is told.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "link/Commands.h"
#include "link/Link.h"
#include "support/LegendName.h"
#include "settings/SettingsBench.h"
#include "settings/SettingsDialogs.h"
#include "support/BoxPointer.h"

namespace {

// Reads the file in binary mode, so the text comes back exactly as written and can be parsed again
// as the stored config.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Exactly 48 characters. The row that appends "tail" types 52 and expects exactly these 48 to be
// sent and stored.
const std::string k48(48, 'a');

// One scenario of the APN dialog: what is typed, how the confirmation question is answered, which
// command word the modem refuses, and everything expected once OK has been clicked.
struct ApnRow {
    const char* legend;
    std::string apn, user, password; // typed
    int answer;                      // to the question
    const char* refuse;              // command word the modem refuses, or nullptr
    std::vector<std::string> lines;  // heard by the modem, in order
    // Message box texts in the order shown. The confirmation question comes first whenever the
    // values differ from the stored ones.
    std::vector<std::string> boxes;
    int result;                      // -1: the dialog stays open
    // Values the config holds at the end. The bench starts from "internet.telv", "surveyor" and
    // "secret", as the nothing-changed and No rows show.
    std::string storedApn, storedUser, storedPassword;
    // Whether ntripcfg.txt exists in the bench directory afterwards.
    bool fileWritten;
};

// Both box sequences begin with the confirmation question; only the second box tells success from
// failure.
const std::vector<std::string> kDone = {SettingsMsg::kApnQuestion, SettingsMsg::kApnDone};
const std::vector<std::string> kError = {SettingsMsg::kApnQuestion, SettingsMsg::kApnError};

// Builds n copies of one line. The rows use six, the number of times a refused command is heard
// before the dialog gives up.
std::vector<std::string> Times(const std::string& line, int n)
{
    return std::vector<std::string>(size_t(n), line);
}
// Takes the first vector by value so it can append to it and return it without touching the
// caller's copy.
std::vector<std::string> Cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The refusal rows fix the order of the apply. APN, USER and PASSWORD are each tried even after an
// earlier one fails. SAVE goes only once all three succeed, and RESET only after SAVE. A refused
// RESET still counts as done. In every refusal row the typed values are stored and written anyway.
// An unchanged set sends nothing and writes no file, yet it still closes with 1.
const ApnRow kApnRows[] = {
    {"nothing changed sends nothing", "internet.telv", "surveyor", "secret", IDYES, nullptr, {}, {},
     1, "internet.telv", "surveyor", "secret", false},
    {"only the password changed still sends all three, SAVE and RESET", "internet.telv",
     "surveyor", "n3w", IDYES, nullptr,
     {"APN internet.telv", "USER surveyor", "PASSWORD n3w", "SAVE", "RESET"}, kDone, 1,
     "internet.telv", "surveyor", "n3w", true},
    {"an empty user is the word and a blank", "internet.telv", "", "secret", IDYES, nullptr,
     {"APN internet.telv", "USER ", "PASSWORD secret", "SAVE", "RESET"}, kDone, 1,
     "internet.telv", "", "secret", true},
    {"a comma, colon or blank goes unchanged", "apn,with:odd chars", "surveyor", "secret", IDYES,
     nullptr, {"APN apn,with:odd chars", "USER surveyor", "PASSWORD secret", "SAVE", "RESET"},
     kDone, 1, "apn,with:odd chars", "surveyor", "secret", true},
    {"more than 48 characters are cut to 48", k48 + "tail", "surveyor", "secret", IDYES, nullptr,
     {"APN " + k48, "USER surveyor", "PASSWORD secret", "SAVE", "RESET"}, kDone, 1, k48,
     "surveyor", "secret", true},
    {"No sends and stores nothing", "other.apn", "surveyor", "secret", IDNO, nullptr, {},
     {SettingsMsg::kApnQuestion}, -1, "internet.telv", "surveyor", "secret", false},
    {"PASSWORD refused: error, no SAVE, values already stored", "other.apn", "u2", "p2", IDYES,
     "PASSWORD", Cat({"APN other.apn", "USER u2"}, Times("PASSWORD p2", 6)), kError, -1,
     "other.apn", "u2", "p2", true},
    {"APN refused: the other two still go", "other.apn", "u2", "p2", IDYES, "APN",
     Cat(Times("APN other.apn", 6), {"USER u2", "PASSWORD p2"}), kError, -1, "other.apn", "u2",
     "p2", true},
    {"SAVE refused: error, no RESET", "other.apn", "surveyor", "secret", IDYES, "SAVE",
     Cat({"APN other.apn", "USER surveyor", "PASSWORD secret"}, Times("SAVE", 6)), kError, -1,
     "other.apn", "surveyor", "secret", true},
    {"RESET unacknowledged still counts as done", "other.apn", "surveyor", "secret", IDYES,
     "RESET",
     Cat({"APN other.apn", "USER surveyor", "PASSWORD secret", "SAVE"}, Times("RESET", 6)), kDone,
     1, "other.apn", "surveyor", "secret", true},
};

// Each instance is named by ByLegend().
class ApnTest : public ::testing::TestWithParam<ApnRow> {};
INSTANTIATE_TEST_SUITE_P(Rows, ApnTest, ::testing::ValuesIn(kApnRows), ByLegend());

} // namespace

TEST_P(ApnTest, Apply)
{
    const ApnRow& c = GetParam();
    // A fresh bench per row, so modem lines, boxes, files and queued answers never carry over
    // between rows.
    SettingsBench b;
    if (c.refuse) b.Refuse(c.refuse);
    // Answers are queued for the boxes in the order they appear: first the question, then IDOK for
    // the outcome box.
    b.backend.Answer(c.answer);
    b.backend.Answer(IDOK);
    cConfigurarAPN dlg(&b.s.m_CasterConfig, &b.s, &b.owner);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_APN_NAME, c.apn);
    dlg.TypeText(IDC_APN_USER, c.user);
    dlg.TypeText(IDC_APN_PASSWORD, c.password);
    // OK runs the whole apply: the question, the commands, storing the values and the outcome box.
    dlg.Click(IDC_APN_OK);

    EXPECT_EQ(b.Lines(), c.lines);
    EXPECT_EQ(b.backend.BoxTexts(), c.boxes);
    const auto boxes = b.backend.Boxes();
    // The question box carries the caption "Attention"; the outcome box has none.
    if (!boxes.empty()) EXPECT_EQ(boxes[0].caption, "Attention");
    if (boxes.size() > 1) {
        EXPECT_EQ(boxes[1].caption, "") << "no caption: the application's name";
        // The outcome box is shown with the normal pointer even though the worker is still paused
        // at that moment.
        EXPECT_TRUE(NormalPointerOverWait(boxes[1])) << "the worker is still held";
        EXPECT_TRUE(DebugOut::Contains("APN: Esperant ...\r\n"));
        EXPECT_TRUE(DebugOut::Contains("APN: Thread Pausat ...\r\n"));
    }
    // Every path out, including No and each refusal, must leave the gate unpaused and no wait
    // cursor pending.
    EXPECT_FALSE(b.s.m_Gate.Paused()) << "every way out resumes the worker";
    EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
    // A result of -1 in a row means the dialog must still be open; otherwise the dialog has ended
    // with exactly that result.
    EXPECT_EQ(dlg.Ended(), c.result >= 0);
    if (c.result >= 0) EXPECT_EQ(dlg.Result(), c.result);
    // After a restart the worker reads the modem again; otherwise the session goes on.
    const bool restarted = !c.lines.empty() && c.boxes.back() == SettingsMsg::kApnDone;
    // Worked through: the nothing-changed row sent no lines, so the session stays connected (1).
    // The unacknowledged RESET row ends on kApnDone, so it counts as a restart (0).
    EXPECT_EQ(b.s.m_Connected.load(), restarted ? 0 : 1);

    const CasterConfig& cfg = b.s.m_CasterConfig;
    EXPECT_EQ(cfg.m_CarrierApn.str(), c.storedApn);
    EXPECT_EQ(cfg.m_CarrierUser.str(), c.storedUser);
    EXPECT_EQ(cfg.m_CarrierPassword.str(), c.storedPassword);
    // The carrier flag is outside this dialog's fields and stays at the bench's "yes" whatever was
    // applied.
    EXPECT_EQ(cfg.m_Carrier.str(), "yes") << "the carrier flag is not the dialog's";
    // An ASSERT, so a missing file stops the test before it tries to parse it.
    ASSERT_EQ(b.dir.Exists("ntripcfg.txt"), c.fileWritten);
    if (c.fileWritten) {
        CasterConfig reread;
        // Parsing the written file checks what a later start would load, not only what memory
        // holds.
        ParseCasterConfig(reread, ReadFile(b.dir / "ntripcfg.txt"));
        EXPECT_EQ(reread.m_CarrierApn.str(), c.storedApn);
        EXPECT_EQ(reread.m_CarrierPassword.str(), c.storedPassword);
    }
}

// Opening fills the fields from the config and the IMEI from the modem, and makes the IMEI
// read-only. Cancel ends the dialog with 0 without a single line to the modem.
TEST(ApnDialog, OpensWithTheStoredValuesAndTheImei)
{
    SettingsBench b;
    b.s.m_CasterConfig.m_Carrier = "no";
    cConfigurarAPN dlg(&b.s.m_CasterConfig, &b.s, &b.owner);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.GetText(IDC_APN_NAME), "internet.telv");
    EXPECT_EQ(dlg.GetText(IDC_APN_USER), "surveyor");
    EXPECT_EQ(dlg.GetText(IDC_APN_PASSWORD), "secret") << "plain text, as the modem has it";
    EXPECT_EQ(dlg.GetText(IDC_APN_IMEI), "356938035643809");
    EXPECT_TRUE(dlg.State(IDC_APN_IMEI).tmpl.styles & kReadOnly);
    EXPECT_FALSE(dlg.IsVisible(IDC_APN_AUTOMATIC));
    EXPECT_TRUE(dlg.GetCheck(IDC_APN_AUTOMATIC)) << "ticked while the carrier block is \"no\"";
    dlg.Click(IDC_APN_CANCEL);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.Result(), 0);
    EXPECT_TRUE(b.Lines().empty());
}

TEST(ApnDialog, SavedValuesReachTheModemOnlyWithSaveAndItRestarts)
{
    SettingsBench b;
    {
        // The scripted modem's state is changed only under its own mutex.
        std::lock_guard<std::mutex> lock(b.modem.Mutex());
        b.modem.State().rebootMs = 10000;
    }
    // The password is left untouched, so the modem must still report "secret" after the restart.
    b.backend.Answer(IDYES);
    b.backend.Answer(IDOK);
    cConfigurarAPN dlg(&b.s.m_CasterConfig, &b.s, &b.owner);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_APN_NAME, "movistar.es");
    dlg.TypeText(IDC_APN_USER, "MOVISTAR");
    dlg.Click(IDC_APN_OK);
    ASSERT_TRUE(dlg.Ended());
    const ModemState m = b.Modem();
    EXPECT_EQ(m.apn, "movistar.es");
    EXPECT_EQ(m.apnUser, "MOVISTAR");
    // Restarting: deaf for its reboot time, then itself again with the saved values.
    SendLine(b.s.m_Link, Cmd::kDevice);
    // Right after RESET the modem gives no device token, which shows it is rebooting.
    EXPECT_EQ(ExpectTokenN(b.s.m_Link, Tok::kTelvarion, 2048), 0);
    // The virtual clock counts microseconds: 10000 ms × 1000 = 10,000,000 µs brings the modem
    // back.
    b.clock.AdvanceUs(int64_t(m.rebootMs) * 1000);
    FixedText<200> cfg;
    ASSERT_EQ(CommandQuery(b.s.m_Link, Cmd::kGetCfg, Tok::kGetCfg, cfg, 5), 1);
    // The config reply lists APN, user and password separated by commas, so the saved pair appears
    // next to the unchanged password.
    EXPECT_NE(cfg.str().find(",movistar.es,MOVISTAR,secret"), std::string::npos) << cfg.str();
}

struct BreakRow {
    const char* legend;
    std::string apn, user, password;
};
// Each row hides a line break in one field. A modem that reads line by line would take the text
// after the break as a command of its own, such as RESET or SAVE.
const BreakRow kBreakRows[] = {
    {"CR LF in the APN", "internet\r\nRESET", "surveyor", "secret"},
    {"LF in the user", "internet.telv", "a\nSAVE", "secret"},
    {"CR in the password", "internet.telv", "surveyor", "pw\r"},
};

TEST(ApnDialog, ALineBreakIsRefusedWithAMessageAndNothingIsSentOrStored)
{
    // A fresh bench per row keeps boxes, lines and files apart.
    for (const BreakRow& r : kBreakRows) {
        SCOPED_TRACE(r.legend);
        SettingsBench b;
        cConfigurarAPN dlg(&b.s.m_CasterConfig, &b.s, &b.owner);
        dlg.OnInitDialog();
        dlg.TypeText(IDC_APN_NAME, r.apn);
        dlg.TypeText(IDC_APN_USER, r.user);
        dlg.TypeText(IDC_APN_PASSWORD, r.password);
        dlg.Click(IDC_APN_OK);
        // Only the line-break message appears, with no question before it, so the check runs
        // before anything is asked or sent.
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{SettingsMsg::kApnLineBreak});
        EXPECT_TRUE(b.Lines().empty());
        // The dialog stays open so the user can correct the field.
        EXPECT_FALSE(dlg.Ended());
        EXPECT_EQ(b.s.m_CasterConfig.m_CarrierApn.str(), "internet.telv");
        EXPECT_FALSE(b.dir.Exists("ntripcfg.txt"));
    }
}

// The over-the-air update against the simulated modem, on virtual time.
#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <sstream>

#include "UpdateRig.h"
#include "platform/DebugOut.h"

namespace {
int CountOf(const std::vector<std::string>& v, const std::string& s)
{
    return int(std::count(v.begin(), v.end(), s));
}

// Index of the first element equal to s at or after from; -1 when none.
int IndexOf(const std::vector<std::string>& v, const std::string& s, size_t from = 0)
{
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] == s) return int(i);
    return -1;
}

const char* const kExitLine = "\\r\\n#EXIT0\\r\\n";
const char* const kBlindExit = "\\r\\n\\r\\n#EXIT0\\r\\n";
const char* const kSuccess = "Modem Updated Successfully!!";
} // namespace

using UpdateDialogTest = UpdateRig;

// The first run ends at the Start step with no question; the second reaches the Continue step,
// where both Escape and Cancel ask before ending, and a No answer changes nothing.
TEST_F(UpdateDialogTest, ClosingAsksOnlyWhileWaitingForContinueAndNoKeepsTheDialog)
{
    // The debug log is emptied first so that the two counts below see only this test's single
    // dialog run.
    DebugOut::Clear();
    Attach();
    // Waiting for Start Update: the dialog ends without a question.
    backend.OnModal(103, [&](Dialog& d) {
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_START); }));
        d.PressEscape();
        EXPECT_TRUE(d.Ended());
    });
    {
        cUpdateDialog dlg(&session, nullptr);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // Once DoModal has returned, the worker thread is no longer joinable: it was either joined
        // or never started.
        EXPECT_FALSE(dlg.m_pUpdateThread.joinable());
    }
    EXPECT_TRUE(backend.Boxes().empty());
    // Each of the two debug lines appears exactly once for the one dialog run.
    EXPECT_EQ(DebugOut::Count("Iniciem Thread Principal\r\n"), 1);
    EXPECT_EQ(DebugOut::Count("Sortim Thread Principal\r\n"), 1);

    // Waiting for Continue: the question; No keeps everything as it was, Yes ends it.
    backend.Answer(IDNO);
    // The queued answers are used in order: the Escape's question gets No and the Cancel's
    // question gets Yes, which is why two identical boxes are expected further down.
    backend.Answer(IDYES);
    backend.OnModal(103, [&](Dialog& d) {
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_START); }));
        d.Click(IDC_UPD_START);
        ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_CONTINUE); }));
        d.PressEscape();
        // After No, the dialog is still at the Continue step, with the cable picture, Continue
        // (enabled) and Cancel all still shown.
        EXPECT_FALSE(d.Ended());
        EXPECT_TRUE(d.IsVisible(IDC_UPD_CABLE));
        EXPECT_TRUE(d.IsVisible(IDC_UPD_CONTINUE));
        EXPECT_TRUE(d.IsEnabled(IDC_UPD_CONTINUE));
        EXPECT_TRUE(d.IsVisible(IDCANCEL));
        d.Click(IDCANCEL);
        EXPECT_TRUE(d.Ended());
    });
    {
        cUpdateDialog dlg(&session, nullptr);
        dlg.DoModal();
        EXPECT_FALSE(dlg.m_pUpdateThread.joinable());
    }
    const auto boxes = backend.Boxes();
    // Exactly two boxes: one for the Escape and one for the Cancel click, both asking the same
    // Yes/No question.
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& b : boxes) {
        EXPECT_EQ(b.text, "Do you want to cancel the Update process?");
        EXPECT_EQ(b.caption, "Attention");
        EXPECT_EQ(b.buttons, MB_YESNO);
    }
    EXPECT_EQ(backend.UnexpectedBoxes(), 0);
    // The Start click alone never writes to the port; only Continue lets the worker talk to the
    // modem.
    EXPECT_TRUE(tap.Writes().empty()) << "nothing may reach the modem before Continue";
}

TEST_F(UpdateDialogTest, TheFieldsStartFromTheCarrierBlock)
{
    {
        // The carrier fields are written under the config's own mutex, the same lock the dialog
        // takes when it reads them.
        std::lock_guard<std::recursive_mutex> lock(session.m_CasterConfig.mutex);
        session.m_CasterConfig.m_CarrierApn = "movistar.es";
        session.m_CasterConfig.m_CarrierUser = "MOVISTAR";
        session.m_CasterConfig.m_CarrierPassword = "MOVISTAR";
    }
    Attach();
    backend.OnModal(103, [&](Dialog& d) {
        EXPECT_EQ(d.GetText(IDC_UPD_APN), "movistar.es");
        EXPECT_EQ(d.GetText(IDC_UPD_USER), "MOVISTAR");
        EXPECT_EQ(d.GetText(IDC_UPD_PASSWORD), "MOVISTAR");
        EXPECT_EQ(d.GetText(IDC_UPD_START), "Start Update");
        // At first only the Start step shows: no OK, no cable picture and no progress bar.
        EXPECT_FALSE(d.IsVisible(IDOK));
        EXPECT_FALSE(d.IsVisible(IDC_UPD_CABLE));
        EXPECT_FALSE(d.IsVisible(IDC_UPD_PROGRESS));
        d.PressEscape();
    });
    cUpdateDialog dlg(&session, nullptr);
    dlg.DoModal();
}

TEST_F(UpdateDialogTest, ApplicationAtTheSessionSpeedEndsWithOneExitAndTheUpdateSucceeds)
{
    // This is the firmware the simulated modem reports once it has restarted after the update.
    state.otapFirmware = "3.1.0";
    Attach();
    EXPECT_EQ(RunOneAttempt(), kSuccess);

    const auto writes = tap.Writes();
    // The application answered at the session speed, so one exit line was enough and no blind exit
    // was sent.
    EXPECT_EQ(CountOf(writes, kExitLine), 1);
    EXPECT_EQ(CountOf(writes, kBlindExit), 0);
    const auto bar = backend.Bar();
    // Phase 3: 1 on entry, full at "Bye"; then the 23 scale.
    ASSERT_GE(bar.size(), 3u);
    // The six-step scale shows 0, then 1 on entering, then jumps straight to 6; the 23-step scale
    // only starts after these three entries.
    EXPECT_EQ(bar[0], "0/6");
    EXPECT_EQ(bar[1], "1/6");
    EXPECT_EQ(bar[2], "6/6");
    EXPECT_GT(IndexOf(bar, "0/23"), 2);
    // 5 once the engine answered, 6, 7, 8 for the three lines, then one per "OTAP" and one
    // for "Reboot now": the success script has four "OTAP" lines.
    const int five = IndexOf(bar, "5/23");
    // Comparing from "5/23" to the end also proves that nothing moved the bar after "13/23".
    ASSERT_GE(five, 0);
    EXPECT_EQ(std::vector<std::string>(bar.begin() + five, bar.end()),
              (std::vector<std::string>{"5/23", "6/23", "7/23", "8/23", "9/23", "10/23", "11/23",
                                        "12/23", "13/23"}));
    // The status line shows one text per stage, in this order, with no repeats.
    EXPECT_EQ(backend.Status(),
              (std::vector<std::string>{"Preparing Telvarion Update...", "Starting Update Process...",
                                        "Downloading Update Files...", "Installing Update Files...",
                                        "Process Finished"}));
    // The modem restarted into its new application and answers at its speed again.
    clock.AdvanceUs(int64_t(state.rebootMs + 100) * 1000);
    // By now the virtual clock has passed rebootMs by 100 ms (for example, 3000 ms gives 3,100,000
    // µs), so the modem has left engine mode and its application answers "DEVICE?" with "<OK".
    EXPECT_FALSE(modem->EngineMode());
    LinkContext& link = session.m_Link;
    ASSERT_EQ(OpenPort(link, 1, 2), 1);
    EXPECT_EQ(CommandExpect(link, "<OK", "DEVICE?\r\n"), 1);
    ClosePort(link);
}

TEST_F(UpdateDialogTest, ApplicationGoneSendsTheBlindExitAtEachSpeedAndFindsTheEngine)
{
    // The engine is already running, so the application does not answer at the session speed and
    // the blind exits take over.
    state.engineRunning = true;
    Attach();
    EXPECT_EQ(RunOneAttempt(), kSuccess);
    const auto t = tap.Transcript();
    // Each blind "#EXIT0" right after opening at the next speed.
    std::vector<std::string> opensBeforeBlind;
    // Holds the text after the last " open " (6 characters skipped); each blind exit written
    // records the speed that was opened just before it.
    std::string lastOpen;
    for (const std::string& l : t) {
        if (l.find(" open ") != std::string::npos) lastOpen = l.substr(l.find(" open ") + 6);
        if (l.find(std::string(" > ") + kBlindExit) != std::string::npos) opensBeforeBlind.push_back(lastOpen);
    }
    EXPECT_EQ(opensBeforeBlind,
              (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(CountOf(tap.Writes(), kExitLine), 2) << "the session-speed try and its one retry";
    const auto bar = backend.Bar();
    // Trace: "0/6", "1/6", then "2/6" to "5/6" for the four speeds after the first, so "6/6" lands
    // at index 6 instead of index 2 as on the application path.
    EXPECT_EQ(IndexOf(bar, "6/6"), 6) << "one step per speed after the first";
}

TEST_F(UpdateDialogTest, EngineOnlyAtTheFifthSpeedIsFoundWithTheBarAtFive)
{
    state.engineRunning = true;
    // The engine runs at speed index 4 (zero-based), which is 115200 in the list checked below.
    state.engineBaudIndex = 4;
    Attach();
    modem->Faults().quietOnWrongSpeed = true;
    EXPECT_EQ(RunOneAttempt(), kSuccess);
    // The AT that was answered went out at 115200, after four unanswered ones.
    std::vector<std::string> atSpeeds;
    // The same walk as the blind-exit test, but recording the open speed for each AT written.
    std::string lastOpen;
    for (const std::string& l : tap.Transcript()) {
        if (l.find(" open ") != std::string::npos) lastOpen = l.substr(l.find(" open ") + 6);
        if (l.find(" > AT\\r\\n") != std::string::npos) atSpeeds.push_back(lastOpen);
    }
    EXPECT_EQ(atSpeeds, (std::vector<std::string>{"9600", "19200", "38400", "57600", "115200"}));
    const auto bar = backend.Bar();
    const int zero = IndexOf(bar, "0/23");
    ASSERT_GE(zero, 0);
    // Trace: "0/23" to "4/23" cover the four unanswered speeds, "5/23" marks the engine's answer
    // at 115200, and "6/23" is the first OTAP line.
    EXPECT_EQ(std::vector<std::string>(bar.begin() + zero, bar.begin() + zero + 7),
              (std::vector<std::string>{"0/23", "1/23", "2/23", "3/23", "4/23", "5/23", "6/23"}));
}

// BuildOtapLines needs no rig. In the first line, the three typed values are the seventh to ninth
// of eleven fields, an empty value is written as nothing between two commas rather than as "", and
// two empty fields close the line.
TEST(OtapLines, ElevenParametersWithEmptyOnesAsNothingBetweenCommas)
{
    struct Case {
        const char* legend;
        const char* apn;
        const char* user;
        const char* password;
        std::string tail; // what follows the bearer
    };
    const std::vector<Case> cases = {
        {"all three", "movistar.es", "MOVISTAR", "s3cret", ",\"movistar.es\",\"MOVISTAR\",\"s3cret\",,\r\n"},
        {"APN only", "internet.telv", "", "", ",\"internet.telv\",,,,\r\n"},
        {"none", "", "", "", ",,,,,\r\n"},
        {"a comma stays inside its quotes", "a,b", "u", "p,q", ",\"a,b\",\"u\",\"p,q\",,\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const OtapLines l = BuildOtapLines(c.apn, c.user, c.password);
        // Everything before the bearer is fixed; only the tail depends on the three values.
        EXPECT_EQ(l.l1, std::string("AT^SJOTAP=\"k3vd\",\"") + kOtapDescriptorUrl +
                            "\",\"a:\",,,\"gprs\"" + c.tail);
        // The second and third lines never depend on the typed values.
        EXPECT_EQ(l.l2, "AT^SJOTAP\r\n");
        EXPECT_EQ(l.l3, "at^scfg=\"Trace/Syslog/OTAP\",\"1\"\r\n");
    }
}

TEST_F(UpdateDialogTest, TheTypedValuesGoOutInTheParameterLineAndTheEngineTakesThem)
{
    // RunOneAttempt with values types them into the APN, user and password fields before clicking
    // Start.
    Attach();
    const std::vector<std::string> values = {"movistar.es", "", "s3cret"};
    EXPECT_EQ(RunOneAttempt(&values), kSuccess);
    // Visible turns the built line into the tap's escaped form, so it can be compared with Writes
    // directly.
    const std::string l1 = TapPort::Visible(BuildOtapLines("movistar.es", "", "s3cret").l1);
    EXPECT_EQ(CountOf(tap.Writes(), l1), 1);
    std::lock_guard<std::mutex> lock(modem->Mutex());
    const auto& p = modem->State().otapParams;
    // The engine split the line into eleven parameters; indexes 6 to 8 hold APN, user and
    // password, and the empty user stays empty.
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[6], "movistar.es");
    EXPECT_EQ(p[7], "");
    EXPECT_EQ(p[8], "s3cret");
}

TEST_F(UpdateDialogTest, TheParameterLineLeavesTheProcessWithItsPasswordMasked)
{
    Attach();
    const std::vector<std::string> values = {"apn,x", "us,er", "Zq9secret"};
    EXPECT_EQ(RunOneAttempt(&values), kSuccess);
    // The last write starting with the parameter command is kept; rfind at position 0 is a prefix
    // test.
    std::string sent;
    for (const std::string& w : tap.Writes())
        if (w.rfind("AT^SJOTAP=", 0) == 0) sent = w;
    ASSERT_FALSE(sent.empty());
    // Masked is applied to the debug line for the same parameter line; the password must not
    // survive it, even with commas inside the quoted APN and user.
    const std::string masked = DebugOut::Masked("OK CMD: " + BuildOtapLines("apn,x", "us,er", "Zq9secret").l1);
    EXPECT_EQ(masked.find("Zq9secret"), std::string::npos) << masked;
}

TEST_F(UpdateDialogTest, QuotesAndLineBreaksAreRefusedBeforeAnythingIsSent)
{
    Attach();
    // Each set puts one double quote, carriage return or line feed into a single field.
    const std::vector<std::vector<std::string>> bad = {
        {"inter\"net", "", ""}, {"internet", "us\rer", ""}, {"internet", "", "pa\nss"}};
    size_t boxes = 0;
    backend.OnModal(103, [&](Dialog& d) {
        for (const auto& v : bad) {
            SCOPED_TRACE(v[0] + "|" + v[1] + "|" + v[2]);
            ASSERT_TRUE(Eventually([&] { return d.IsVisible(IDC_UPD_START); }));
            d.TypeText(IDC_UPD_APN, v[0]);
            d.TypeText(IDC_UPD_USER, v[1]);
            d.TypeText(IDC_UPD_PASSWORD, v[2]);
            d.Click(IDC_UPD_START);
            // AttemptEnded is given the number of boxes shown so far, so it waits for this round's
            // box.
            ASSERT_TRUE(AttemptEnded(d, boxes));
            ++boxes;
            EXPECT_FALSE(d.IsVisible(IDC_UPD_CABLE));
            EXPECT_EQ(d.GetText(IDC_UPD_APN), v[0]) << "the typed values stay";
        }
        d.PressEscape();
        EXPECT_TRUE(d.Ended());
    });
    cUpdateDialog dlg(&session, nullptr);
    dlg.DoModal();
    const auto texts = backend.BoxTexts();
    ASSERT_EQ(texts.size(), bad.size());
    for (const auto& t : texts) EXPECT_NE(t.find("double quotes or line breaks"), std::string::npos) << t;
    EXPECT_TRUE(tap.Writes().empty());
    // The refusal happens before the port is ever opened, not just before writing.
    EXPECT_EQ(mem.OpenCount(), 0);
}

TEST_F(UpdateDialogTest, EachFailureEndsWithItsNumberedMessage)
{
    struct Case {
        const char* legend;
        OtapScript script;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"parameter line refused", OtapScript::RefuseL1, "Telvarion Update Error (1).\r\nProcess canceled"},
        {"start line refused", OtapScript::RefuseL2, "Telvarion Update Error (2).\r\nProcess canceled"},
        {"trace switch refused", OtapScript::RefuseL3, "Telvarion Update Error (3).\r\nProcess canceled"},
        {"trace silent", OtapScript::Silent, "Telvarion Update Error (4).\r\nProcess canceled"},
        {"operation failed", OtapScript::Failed, "Telvarion Update Error (6).\r\nProcess canceled"},
        {"engine error", OtapScript::Error, "Telvarion Update Error (7).\r\nProcess canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        // Boxes and modem state are reset for each case, so the message compared is the one from
        // this case's run.
        backend.ClearBoxes();
        state = ModemState{};
        state.otap = c.script;
        Attach();
        EXPECT_EQ(RunOneAttempt(), c.message);
        // The port is closed once RunOneAttempt has closed its dialog, even after a failure.
        EXPECT_EQ(mem.IsOpen(), false) << "closing the dialog closes the port";
    }
}

TEST_F(UpdateDialogTest, NoPortOrNoModemEndsTheAttemptWithItsMessage)
{
    Attach();
    // A busy port 1 fails the open before any modem exchange; once it is cleared, a silent modem
    // gives the not-detected message instead.
    mem.SetBusy(1, true);
    EXPECT_EQ(RunOneAttempt(), "Error opening Com Port.\r\nProcess canceled");
    backend.ClearBoxes();
    mem.SetBusy(1, false);
    Attach();
    modem->Faults().silent = true;
    EXPECT_EQ(RunOneAttempt(), "Telvarion not detected.\r\nProcess canceled");
}

TEST_F(UpdateDialogTest, ASecondAttemptAfterAFailedOneReopensThePortAndSucceeds)
{
    state.otap = OtapScript::RefuseL1;
    Attach();
    std::vector<std::string> messages;
    backend.OnModal(103, [&](Dialog& d) {
        ASSERT_TRUE(StartAndContinue(d));
        ASSERT_TRUE(AttemptEnded(d, 0));
        messages.push_back(LastBox());
        EXPECT_TRUE(mem.IsOpen()) << "the port stays the worker's between attempts";
        {
            std::lock_guard<std::mutex> lock(modem->Mutex());
            // The script is changed under the modem's mutex because the simulated modem reads its
            // state from another thread.
            modem->State().otap = OtapScript::Success;
        }
        const int opensBefore = mem.OpenCount();
        ASSERT_TRUE(StartAndContinue(d));
        ASSERT_TRUE(AttemptEnded(d, 1));
        messages.push_back(LastBox());
        // The second attempt opened the port again rather than reusing the first attempt's open.
        EXPECT_GT(mem.OpenCount(), opensBefore);
        d.PressEscape();
    });
    {
        cUpdateDialog dlg(&session, nullptr);
        dlg.DoModal();
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Telvarion Update Error (1).\r\nProcess canceled", kSuccess}));
    // Every open followed a close: the port was never opened over itself.
    int open = 0;
    // A small state machine: each successful open must find the port closed, and each close resets
    // the flag; opens marked "failed" are not counted.
    for (const std::string& l : tap.Transcript()) {
        if (l.find(" open ") != std::string::npos && l.find("failed") == std::string::npos) {
            EXPECT_EQ(open, 0) << l;
            open = 1;
        }
        if (l.find(" close") != std::string::npos) open = 0;
    }
    EXPECT_FALSE(mem.IsOpen());
}

TEST_F(UpdateDialogTest, CloseRequestsWhileTheUpdateRunsAreIgnored)
{
    Attach();
    // The worker is held in the middle of the attempt while the user tries to leave.
    std::mutex mu;
    std::condition_variable cv;
    bool held = false, release = false;
    // onWrite blocks the writing thread inside the parameter line's write until release is set, so
    // the attempt is stopped mid-way.
    tap.onWrite = [&](const std::string& bytes) {
        if (bytes.rfind("AT^SJOTAP=", 0) != 0) return;
        std::unique_lock<std::mutex> lock(mu);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    const std::string message = RunOneAttempt(nullptr, [&](Dialog& d) {
        {
            std::unique_lock<std::mutex> lock(mu);
            // Waits at most 20 s for the worker to reach the held write, so a worker that never
            // gets there fails the test rather than hanging it.
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
        }
        EXPECT_TRUE(d.IsVisible(IDC_UPD_PROGRESS));
        EXPECT_FALSE(d.IsVisible(IDCANCEL));
        d.PressEscape();
        // Neither Escape nor Enter ends the dialog while the progress bar shows, and no question
        // box is raised.
        d.PressEnter();
        EXPECT_FALSE(d.Ended());
        std::lock_guard<std::mutex> lock(mu);
        release = true;
        cv.notify_all();
    });
    EXPECT_EQ(message, kSuccess);
    EXPECT_EQ(CountOf(backend.BoxTexts(), "Do you want to cancel the Update process?"), 0);
}

TEST_F(UpdateDialogTest, TheWholeSuccessfulExchangeMatchesTheGoldenTranscript)
{
    Attach();
    ASSERT_EQ(RunOneAttempt(), kSuccess);
    auto lines = tap.Transcript();
    // From the first open to the last byte read: the wait for the user's clicks before, and
    // the closing of the dialog after, are not the protocol's.
    while (!lines.empty() && lines.back().find(" < ") == std::string::npos) lines.pop_back();
    // Lines after the last read are trimmed. Each line starts with a 10-character time, so times
    // are printed relative to the first line in the same width; for example, a base of 1234.5 and
    // a line at 1240.0 give "       5.5".
    ASSERT_FALSE(lines.empty());
    const double base = std::stod(lines.front());
    std::ostringstream got;
    for (const std::string& l : lines) {
        char t[32];
        std::snprintf(t, sizeof t, "%10.1f", std::stod(l) - base);
        got << t << l.substr(10) << "\n";
    }
    const std::string path = std::string(TELV_SOURCE_DIR) + "/tests/update/update_success.golden";
    // With TELV_WRITE_GOLDEN set, the file is rewritten before it is read back, so that run
    // compares against what it just wrote.
    if (std::getenv("TELV_WRITE_GOLDEN")) std::ofstream(path) << got.str();
    std::ifstream in(path);
    ASSERT_TRUE(in) << path << " is missing (TELV_WRITE_GOLDEN=1 writes it)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got.str(), want.str());
}

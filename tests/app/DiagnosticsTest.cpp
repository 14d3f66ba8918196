// The diagnostics window on a session: what it shows, that it costs the worker nothing while
// closed, and a saved report that keeps the session's passwords to itself.
#include <sys/stat.h>

#include "app/DiagnosticsDialog.h"
#include "platform/ProgramDir.h"
#include "platform/SystemInfo.h"
#include "session/SessionFixture.h"
#include "settings/SettingsDialogs.h"
#include "support/FileModes.h"

namespace {

class DiagnosticsTest : public SessionTest {
protected:
    CDiagnosticsDlg& OpenDiagnostics()
    {
        dlg->SystemCommand(IDM_DIAGNOSTICS);
        EXPECT_NE(dlg->Diagnostics(), nullptr);
        return *dlg->Diagnostics();
    }
    int RxLines()
    {
        int n = 0;
        for (const std::string& l : DebugOut::Lines())
            n += l.rfind("RX: ", 0) == 0;
        return n;
    }
    // Waits for `turns` more polling turns the modem answered.
    bool MoreTurns(int turns)
    {
        const int target = S().m_PollTurns.load() + turns;
        return Eventually([&] { return S().m_PollTurns.load() >= target; });
    }
};

TEST_F(DiagnosticsTest, SavedReportHoldsNoPasswordOfTheSession)
{
    const std::string apnPassword = "Apn-S3cret", casterPassword = "Cast-S3cret";
    const std::string newApnPassword = "N3w-Apn-Pw";
    modem.apnUser = "surveyor";
    modem.apnPassword = apnPassword;
    modem.addr = "caster.example.org:2101,VRS3,rover," + casterPassword;
    // The APN change the user makes below is acknowledged line by line.
    for (const std::string& l : std::vector<std::string>{"APN internet.telv", "USER surveyor",
                                                          "PASSWORD " + newApnPassword, "SAVE",
                                                          "RESET"})
        modem.overrides[l] = "<OK\r\n";
    Init();
    CDiagnosticsDlg& diag = OpenDiagnostics();
    ConnectAndWait();
    ASSERT_TRUE(MoreTurns(2));

    // The user changes the APN password in the window while the diagnostics window is up.
    backend.SetBoxHandler([](const HeadlessBackend::Box& b) {
        return b.buttons == MB_YESNO ? IDYES : IDOK;
    });
    backend.OnModal(101, [&](Dialog& d) {
        d.TypeText(1044, newApnPassword);
        d.Click(1046);
    });
    dlg->OnApnOptions();
    ASSERT_TRUE(Eventually([&] { return modem.Count("RESET") > 0; }));
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(MoreTurns(1));

    backend.Tick(diag);
    const std::string shown = diag.GetText(IDC_DIAG_LOG);
    const std::string path = dir.File("support/report.txt");
    ASSERT_TRUE(std::filesystem::create_directories(dir.File("support")));
    backend.AnswerSaveFile(path);
    diag.Click(IDC_DIAG_SAVE);
    EXPECT_EQ(backend.SaveFileQuestions(), std::vector<std::string>{"Save report"});
    std::string report;
    ASSERT_TRUE(ReadWholeFile(path, report)) << "no report at " << path;
    if (kPosixFileModes) EXPECT_EQ(ModeOf(path), mode_t(0600));

    for (const std::string& secret : {apnPassword, casterPassword, newApnPassword}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(report.find(secret), std::string::npos) << report;
        EXPECT_EQ(shown.find(secret), std::string::npos);
        // It did go over the wire: the ring keeps it exact, for the tests alone.
        bool inRing = false;
        for (const std::string& l : DebugOut::Lines())
            inRing = inRing || l.find(secret) != std::string::npos;
        EXPECT_TRUE(inRing);
    }
    // The masked forms are there, received and sent alike.
    for (const std::string& masked :
         {std::string("#GETCFG,CLIENT,TV0001,3.1.0,356938035643809,internet.telv,surveyor,****"),
          std::string("ADDRSERVER,caster.example.org:2101,VRS3,rover,****"),
          std::string("PASSWORD ****")}) {
        SCOPED_TRACE(masked);
        EXPECT_NE(report.find(masked), std::string::npos);
        EXPECT_NE(shown.find(masked), std::string::npos);
    }
    // What support needs to know.
    for (const std::string& part :
         {std::string("Program: TelvarionPC 3.0.3.5\n"), "\nOS: " + OsDescription() + "\n",
          std::string("Port: COM3 (memory3)\n"), std::string("Speed: 38400 bit/s\n"),
          std::string("Role: CLIENT (rover)\n"), std::string("Serial number: TV0001\n"),
          std::string("Firmware: 3.1.0\n"), std::string("IMEI: 356938035643809\n"),
          std::string("Position source: TRIMBLE, AUTO, receiver port COM1\n"),
          std::string("SIM / APN: SIM ready, APN ready\n"), std::string("level 3 of 4\n"),
          std::string("OK CMD: #SIGNALONCE\n"), std::string("RX: +SIGNAL:3\n")}) {
        SCOPED_TRACE(part);
        EXPECT_NE(report.find(part), std::string::npos);
    }
    EXPECT_NE(shown.find(" > #SIGNALONCE\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find(" < +SIGNAL:3\r\n"), std::string::npos);
    // A cancelled question writes nothing.
    ASSERT_TRUE(std::filesystem::remove(path));
    diag.Click(IDC_DIAG_SAVE);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(DiagnosticsTest, ShowsTheSessionAndPlotsTheLevelWithAGapWhereTheModemWasLost)
{
    Init();
    CDiagnosticsDlg& diag = OpenDiagnostics();
    EXPECT_EQ(diag.GetText(IDC_DIAG_PORT), "none");
    EXPECT_EQ(diag.GetText(IDC_DIAG_SIM), "not polled yet");
    EXPECT_TRUE(diag.GetPlot(IDC_DIAG_PLOT).empty());
    EXPECT_EQ(diag.State(IDC_DIAG_PLOT).rangeLo, -1);
    EXPECT_EQ(diag.State(IDC_DIAG_PLOT).rangeHi, 4);

    ConnectAndWait();
    ASSERT_TRUE(MoreTurns(2));
    {
        auto lock = modem.Lock();
        modem.signal = 1;
    }
    ASSERT_TRUE(Eventually([&] { return S().m_SignalLevel.load() == 1; }));
    ASSERT_TRUE(backend.Tick(diag));
    EXPECT_EQ(diag.GetText(IDC_DIAG_PORT), "COM3 (memory3)");
    EXPECT_EQ(diag.GetText(IDC_DIAG_SPEED), "38400 bit/s");
    EXPECT_EQ(diag.GetText(IDC_DIAG_SIM), "SIM ready, APN ready");
    EXPECT_EQ(diag.GetText(IDC_DIAG_LINK), "not connected");
    EXPECT_EQ(diag.GetText(IDC_DIAG_SIGNAL), "1 of 4");

    // Silent for three turns: lost, found again, polled again.
    {
        auto lock = modem.Lock();
        modem.silent = true;
    }
    ASSERT_TRUE(Eventually([&] { return S().m_Connected.load() == 0; }));
    {
        auto lock = modem.Lock();
        modem.silent = false;
        modem.signal = 4;
    }
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(Eventually([&] { return S().m_SignalLevel.load() == 4; }));
    ASSERT_TRUE(backend.Tick(diag));

    const std::vector<PlotPoint> points = diag.GetPlot(IDC_DIAG_PLOT);
    std::vector<std::string> shape; // the levels and gaps in order, repeats merged
    for (const PlotPoint& p : points) {
        const std::string s = p.gap ? "gap" : std::to_string(int(p.y));
        if (shape.empty() || shape.back() != s) shape.push_back(s);
    }
    EXPECT_EQ(shape, (std::vector<std::string>{"3", "1", "gap", "4"}));
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_LE(points[i - 1].x, points[i].x) << "x goes forward";
}

TEST_F(DiagnosticsTest, ReceivedLinesAreLoggedOnlyWhileTheWindowIsUpAndItGoesWithTheMainWindow)
{
    Init();
    ConnectAndWait();
    ASSERT_TRUE(MoreTurns(2));
    EXPECT_EQ(RxLines(), 0) << "closed: the worker logs nothing more than before";

    CDiagnosticsDlg& diag = OpenDiagnostics();
    EXPECT_TRUE(backend.ModelessOpen(diag));
    ASSERT_TRUE(MoreTurns(2));
    EXPECT_GT(RxLines(), 0);
    // Ctrl+D again: the same window, brought to the front.
    dlg->SystemCommand(IDM_DIAGNOSTICS);
    EXPECT_EQ(dlg->Diagnostics(), &diag);
    EXPECT_EQ(backend.ModelessShows(), (std::vector<int>{180, 180}));

    diag.PressEscape();
    EXPECT_FALSE(backend.ModelessOpen(diag));
    EXPECT_FALSE(backend.Tick(diag)) << "no timer for a closed window";
    ASSERT_TRUE(MoreTurns(1)); // a line being received when it closed ends in the next turn
    const int closedAt = RxLines();
    ASSERT_TRUE(MoreTurns(2));
    EXPECT_EQ(RxLines(), closedAt);

    // Opened again, and still up when the main window closes: it goes first.
    CDiagnosticsDlg& again = OpenDiagnostics();
    EXPECT_TRUE(backend.ModelessOpen(again));
    dlg->PressEscape();
    EXPECT_EQ(dlg->Diagnostics(), nullptr);
    EXPECT_FALSE(ReceivedLinesWatched());
}

} // namespace

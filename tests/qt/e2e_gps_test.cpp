// The GPS dialog from the window against telvarion-sim on a pseudo-terminal, in real time: the
// position source changed twice, each change moving the line to another speed, and the session
// polling on at it; the dialog photographed with a receiver port and with a manual position.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include "settings/GpsDialog.h"
#include "tests/qt/E2eHarness.h"

namespace
{

using namespace e2e;

class E2eGps : public E2eTest
{
};

// Ends a dialog's run even when a check inside it failed.
struct EndRun {
    Dialog& d;
    ~EndRun()
    {
        if (!d.Ended()) d.EndDialog(kGpsCancelled);
    }
};

TEST_F(E2eGps, TrimbleOnCom3ThenWavecomAt57600AndTheSessionPollsOnAtEachSpeed)
{
    WriteFile("ntripcfg.txt",
              CasterFile({{"Sim caster", "sim.caster.test", "2101", "rover7", "r7pass", "0", "2"}},
                         0, "rover7", "r7pass"));
    WriteFile("telvarion.cfg", "0");
    ASSERT_TRUE(
        StartModem({"role=CLIENT", "baud=9600", "gps_source=QB-318", "gps_port=COM0", "signal=3"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    DeviceSession& s = dlg.Session();
    const std::string shot = ScreenshotPath("gps");
    const std::string manualShot = ScreenshotPath("gps-manual");
    QFile::remove(QString::fromStdString(shot));
    QFile::remove(QString::fromStdString(manualShot));

    // One change through the dialog as the user makes it: source, second list, OK.
    auto change = [&](QDialog& window, int source, int second, const std::string& photo) {
        SeenBox box;
        Recorder().WhenShown(162, [&](Dialog& d) {
            EndRun end{d};
            QDialog* w = Recorder().WindowOf(d);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->windowTitle(), QStringLiteral("GPS Configuration"));
            d.SelectItem(IDC_GPS_SOURCE, source);
            d.SelectItem(IDC_GPS_SECOND, second);
            if (!photo.empty()) {
                Recorder().Flush(d);
                auto* combo = ControlOf<QComboBox>(*w, IDC_GPS_SECOND);
                ASSERT_NE(combo, nullptr);
                EXPECT_TRUE(WaitUntil([&] { return combo->currentText() == "COM3"; }, 2000));
                EXPECT_TRUE(SaveScreenshot(d, photo));
            }
            auto* ok = ControlOf<QAbstractButton>(*w, IDC_GPS_OK);
            ASSERT_NE(ok, nullptr);
            AnswerNextBox(QMessageBox::Ok, &box, 30000);
            Click(ok); // returns once the change was made and its message answered
        });
        const int turns = s.m_PollTurns.load();
        const size_t mark = Modem().TraceMark();
        Click(ControlOf(window, IDC_ICON_GPS));
        EXPECT_TRUE(box.answered);
        EXPECT_EQ(box.text.toStdString(), GpsMsg::kConfigured);
        EXPECT_EQ(box.title.toStdString(), GpsMsg::kCaption);
        // The worker polls on, at the new speed, and the modem answers it.
        EXPECT_TRUE(WaitUntil([&] { return s.m_PollTurns.load() >= turns + 2; }, 30000))
            << "turns " << s.m_PollTurns.load() << "\n"
            << Modem().Trace().substr(mark);
        EXPECT_EQ(s.m_Connected.load(), 1);
        return mark;
    };

    RunMainWindow(dlg, 180000, [&](QDialog& window) {
        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 3), 0);
        ASSERT_EQ(s.m_BaudIndex.load(), 0);

        // TRIMBLE on COM3: the PC at 38400, the status lines of a receiver.
        const size_t m1 = change(window, kGpsTrimble, 2, shot);
        EXPECT_TRUE(InOrder(Modem().Received(m1), {"#SETGGA,AUTO,TRIMBLE,COM3", "#STCONNECT"}))
            << Joined(Modem().Received(m1));
        EXPECT_EQ(s.m_BaudIndex.load(), 2);
        EXPECT_EQ(ReadFile("telvarion.cfg"), "2");
        EXPECT_EQ(dlg.GetText(IDC_POSITION), "GPS Position: AUTO (TRIMBLE)");
        EXPECT_EQ(dlg.GetText(IDC_SER1), "Svr: Sim caster");
        EXPECT_TRUE(dlg.IsVisible(IDC_AUTO_CONNECTION));
        EXPECT_TRUE(Shown(window, IDC_AUTO_CONNECTION));

        // WAVECOM at 57600: "#SETGGA", then "#COM", the PC at 57600.
        const size_t m2 = change(window, kGpsWavecom, 3, "");
        EXPECT_TRUE(InOrder(Modem().Received(m2), {"#SETGGA,AUTO,WAVECOM,COM0", "#COM 57600"}))
            << Joined(Modem().Received(m2));
        EXPECT_EQ(s.m_BaudIndex.load(), 3);
        EXPECT_EQ(ReadFile("telvarion.cfg"), "3");
        EXPECT_EQ(dlg.GetText(IDC_SER1), "Mode: WAVECOM EMULATOR");
        EXPECT_EQ(dlg.GetText(IDC_AUTH1), "Baudrate: 57600");
        EXPECT_FALSE(Shown(window, IDC_AUTO_CONNECTION));

        // A manual position typed, photographed, and cancelled: nothing sent, lines as they were.
        Recorder().WhenShown(162, [&](Dialog& d) {
            EndRun end{d};
            QDialog* w = Recorder().WindowOf(d);
            ASSERT_NE(w, nullptr);
            d.SelectItem(IDC_GPS_SOURCE, kGpsUnknown);
            d.Click(IDC_GPS_MANUAL);
            d.TypeText(IDC_GPS_LATITUDE, "41.387400");
            d.TypeText(IDC_GPS_LONGITUDE, "2.168600");
            Recorder().Flush(d);
            auto* lat = ControlOf<QLineEdit>(*w, IDC_GPS_LATITUDE);
            ASSERT_NE(lat, nullptr);
            EXPECT_TRUE(
                WaitUntil([&] { return lat->isEnabled() && lat->text() == "41.387400"; }, 2000));
            EXPECT_TRUE(SaveScreenshot(d, manualShot));
            Click(ControlOf<QAbstractButton>(*w, IDC_GPS_CANCEL));
        });
        const size_t m3 = Modem().TraceMark();
        Click(ControlOf(window, IDC_ICON_GPS));
        EXPECT_EQ(dlg.GetText(IDC_SER1), "Mode: WAVECOM EMULATOR");
        EXPECT_EQ(dlg.GetText(IDC_AUTH1), "Baudrate: 57600");
        for (const std::string& l : Modem().Received(m3))
            EXPECT_NE(l.rfind("#SETGGA", 0), 0u) << l;
    });

    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
    EXPECT_FALSE(QImage(QString::fromStdString(manualShot)).isNull());
}

} // namespace

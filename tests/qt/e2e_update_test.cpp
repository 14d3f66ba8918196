// The over-the-air update through the window against telvarion-sim on a pseudo-terminal, in
// real time: the dialog as the surveyor sees it at each step, and the session afterwards.
#include <QFile>
#include <QImage>
#include <QProgressBar>
#include <QTimer>

#include "tests/qt/E2eHarness.h"
#include "update/UpdateDialog.h"

namespace
{

using namespace e2e;

class E2eUpdate : public E2eTest
{
};

TEST_F(E2eUpdate, ASuccessfulUpdateAndTheSessionFindsTheModemAgain)
{
    WriteFile("telvarion.cfg", "0");
    // At 9600 the engine answers at the first speed tried; a quick trace and restart keep the
    // run short.
    ASSERT_TRUE(StartModem({"role=CLIENT", "baud=9600", "signal=3", "otap_step_ms=150",
                            "reboot_ms=800", "otap_firmware=3.1.0"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    const char* shots[] = {"update-start", "update-cable", "update-progress", "update-done"};
    for (const char* s : shots) QFile::remove(QString::fromStdString(ScreenshotPath(s)));

    SeenBox done;
    std::vector<std::string> taken;
    int barShown = -1;
    Recorder().WhenShown(103, [&](Dialog& upd) {
        QDialog* w = Recorder().WindowOf(upd);
        ASSERT_NE(w, nullptr);
        auto shot = [&](const char* name) {
            Recorder().Flush(upd);
            if (SaveScreenshot(upd, ScreenshotPath(name))) taken.push_back(name);
        };
        ASSERT_TRUE(WaitUntil([&] { return Shown(*w, IDC_UPD_START); }, 10000));
        shot("update-start");
        Click(ControlOf(*w, IDC_UPD_START));
        ASSERT_TRUE(WaitUntil([&] { return Shown(*w, IDC_UPD_CONTINUE) && Shown(*w, IDC_UPD_CABLE); }, 10000));
        shot("update-cable");
        Click(ControlOf(*w, IDC_UPD_CONTINUE));
        auto* bar = ControlOf<QProgressBar>(*w, IDC_UPD_PROGRESS);
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return bar->isVisible() && bar->maximum() == 23 && bar->value() >= 9; }, 60000))
            << "status: " << upd.GetText(IDC_STATIC_STATUS);
        barShown = bar->value();
        shot("update-progress");
        // The attempt's message runs its own event loop: a timer of that loop takes the last
        // picture and answers it.
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* t : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(t);
                if (!box || !box->isVisible() || done.answered) continue;
                shot("update-done");
                done.text = box->text();
                done.title = box->windowTitle();
                done.answered = true;
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start();
        ASSERT_TRUE(WaitUntil([&] { return done.answered && Shown(*w, IDC_UPD_START); }, 60000));
        answer.stop();
        upd.PressEscape();
    });

    RunMainWindow(dlg, 180000, [&](QDialog& window) {
        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 3), 0);
        const int64_t start = Time().NowMs();
        dlg.OnLaunchUpdate(); // what icon 1038 runs
        Report("update: dialog open to closed", Time().NowMs() - start);
        const bool found = WaitUntil(
            [&] { return dlg.Session().m_Connected == 1 && dlg.GetText(IDC_FIRMWARE).find("3.1.0") != std::string::npos; },
            60000);
        EXPECT_TRUE(found) << "firmware label: " << dlg.GetText(IDC_FIRMWARE) << "\nmodem trace:\n"
                           << Modem().Trace();
        dlg.CloseWindow(IDOK);
    });

    EXPECT_EQ(done.text.toStdString(), "Modem Updated Successfully!!");
    EXPECT_EQ(taken, std::vector<std::string>(std::begin(shots), std::end(shots)));
    EXPECT_GE(barShown, 9);
    const auto received = Modem().Received();
    EXPECT_EQ(std::count(received.begin(), received.end(), "#EXIT0"), 1) << Joined(received);
}

} // namespace

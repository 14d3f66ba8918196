// The settings dialogs on screen against telvarion-sim on a pseudo-terminal, in real time: an
// APN change restarts the modem and the window finds it again with the new APN; the relay
// upload switched on from a base; the three dialogs photographed.
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <memory>

#include "settings/SettingsDialogs.h"
#include "tests/qt/E2eHarness.h"

namespace
{

using namespace e2e;

// Answers every message box as the user who asked for the change: Yes to a question, OK
// otherwise; keeps their texts in order.
class BoxAnswerer
{
  public:
    // The timer belongs to qApp and polls every 20 ms, so it also fires inside the nested event
    // loop of a modal message box, which is what lets it answer a box that blocks a `Click` call.
    BoxAnswerer() : timer_(new QTimer(qApp))
    {
        // Deleting the timer in the destructor stops it, so this lambda never runs on a destroyed
        // answerer.
        QObject::connect(timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                // A hidden box is skipped, so a box that was answered but not yet destroyed is not
                // recorded a second time.
                if (!box || !box->isVisible()) continue;
                texts_.push_back(box->text().toStdString());
                // Yes wins over Ok, so a Yes/No question is answered Yes; a box with neither
                // button is closed with `done(0)`.
                QAbstractButton* b = box->button(QMessageBox::Yes);
                if (!b) b = box->button(QMessageBox::Ok);
                if (b) b->click();
                else box->done(0);
                // Only one box is handled per tick, so a box that opens right after another waits
                // at most about 20 ms for its turn.
                return;
            }
        });
        timer_->start(20);
    }
    // Deleting a child of qApp takes it out of qApp's children, so the timer is not freed twice.
    ~BoxAnswerer() { delete timer_; }
    const std::vector<std::string>& Texts() const { return texts_; }

  private:
    QTimer* timer_;
    std::vector<std::string> texts_;
};

// The old file is removed first, so the `isNull` check cannot pass on a picture left by an earlier
// run. A failed `ASSERT_TRUE` returns from `Shoot` only, not from the test.
void Shoot(Dialog& d, const char* name)
{
    const std::string path = ScreenshotPath(name);
    QFile::remove(QString::fromStdString(path));
    ASSERT_TRUE(SaveScreenshot(d, path));
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
}

class E2eSettings : public E2eTest
{
};

TEST_F(E2eSettings, AnApnChangeRestartsTheModemAndTheWindowFindsItWithTheNewApn)
{
    WriteFile("ntripcfg.txt", CasterFile({{"Office caster", "office.example.net", "2101",
                                           "surveyor", "secret", "0", "1"}},
                                         0, "surveyor", "secret"));
    WriteFile("telvarion.cfg", "2");
    ASSERT_TRUE(StartModem({"role=CLIENT", "serial=TV7700123", "apn=internet.telv",
                            "apn_user=telv", "apn_password=telv", "signal=3", "reboot_ms=3000"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    DeviceSession& s = dlg.Session();

    RunMainWindow(dlg, 150000, [&](QDialog& window) {
        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 3), 0);
        // Lines received before this point include the first connection's queries; `since()`
        // starts here, so only the reconnection after the APN change can satisfy the expected
        // order.
        const size_t mark = Modem().Received().size();

        // The answerer lives until the end of this lambda, so it also covers the second opening of
        // the dialog.
        BoxAnswerer answers;
        Recorder().WhenShown(101, [&](Dialog& d) {
            QDialog* w = Recorder().WindowOf(d);
            ASSERT_NE(w, nullptr);
            auto* apn = ControlOf<QLineEdit>(*w, IDC_APN_NAME);
            ASSERT_NE(apn, nullptr);
            // The modem's values, as the configuration query copied them.
            EXPECT_EQ(apn->text().toStdString(), "internet.telv");
            EXPECT_EQ(ControlOf<QLineEdit>(*w, IDC_APN_IMEI)->text().toStdString(),
                      "356938035643809");
            EXPECT_FALSE(ControlOf(*w, IDC_APN_AUTOMATIC)->isVisible());
            // Selecting all first makes the typed text replace the old APN instead of being
            // appended to it.
            apn->selectAll();
            TypeInto(apn, "movistar.es");
            // Pending changes reach the widgets before the picture, so the screenshot shows the
            // new APN.
            Recorder().Flush(d);
            Shoot(d, "apn");
            Click(ControlOf(*w, IDC_APN_OK));
        });
        auto* icon = ControlOf(window, IDC_ICON_APN);
        ASSERT_TRUE(icon && icon->isVisible());
        const int64_t start = Time().NowMs();
        // `Click` returns only after the dialog and both of its message boxes were dealt with,
        // which is why the answered texts can be checked at once.
        Click(icon);
        EXPECT_EQ(answers.Texts(), (std::vector<std::string>{SettingsMsg::kApnQuestion,
                                                             SettingsMsg::kApnDone}));

        // The window falls back to "Connecting ..." and finds the restarted modem.
        auto since = [&] {
            const std::vector<std::string> all = Modem().Received();
            // The mark is clamped so that `begin() + mark` never passes `end()` if fewer lines are
            // held than before.
            return std::vector<std::string>(all.begin() + long(std::min(mark, all.size())),
                                            all.end());
        };
        // The write, save and reset come first, then the queries of the new connection; the
        // configuration query is what makes the session read the new APN.
        const std::vector<std::string> expected = {"APN movistar.es", "USER telv", "PASSWORD telv",
                                                   "SAVE", "RESET", "DEVICE?", "#GETCFG?", "#APN"};
        // Polling again after the fresh configuration query.
        const int64_t foundMs = WaitMs(
            [&] {
                // The layout reaches the window by posted calls, after the session's fields.
                return s.m_Connected == 1 && s.m_ApnName == "movistar.es" &&
                       InOrder(since(), expected) && Shown(window, IDC_ICON_APN);
            },
            90000);
        // On timeout the progress text and the lines received since the mark are printed.
        ASSERT_GE(foundMs, 0) << "progress: " << dlg.GetText(IDC_TEL) << "\n" << Joined(since());
        Report("APN change to the modem found again", Time().NowMs() - start);
        // `TextsOf` keeps every text the line has shown, so the fallback is seen even though the
        // line has moved on.
        EXPECT_TRUE(InOrder(Recorder().TextsOf(IDC_TEL), {"Connecting ..."}));
        // The new APN must also be written into ntripcfg.txt, directly after the carrier element.
        const std::string cfg = ReadFile("ntripcfg.txt");
        EXPECT_NE(cfg.find("<carrier value=\"yes\">\r\n<apn>movistar.es</apn>"), std::string::npos)
            << cfg;

        // Opened again, the dialog shows what the modem now reports.
        Recorder().WhenShown(101, [&](Dialog& d) {
            QDialog* w = Recorder().WindowOf(d);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(ControlOf<QLineEdit>(*w, IDC_APN_NAME)->text().toStdString(), "movistar.es");
            Click(ControlOf(*w, IDC_APN_CANCEL));
        });
        Click(icon);
    });
}

TEST_F(E2eSettings, ABaseSwitchesItsRelayUploadOnAndTheSerialNumberDialogShows)
{
    WriteFile("ntripcfg.txt", CasterFile({{"Office caster", "office.example.net", "2101",
                                           "surveyor", "secret", "0", "1"}},
                                         0, "surveyor", "secret"));
    WriteFile("telvarion.cfg", "2");
    // With `relay=0` the upload starts off, so the checkbox is expected to start unchecked and the
    // host field disabled.
    ASSERT_TRUE(StartModem({"role=SERVER", "serial=TV5500042", "firmware=3.0.12",
                            "ip=83.44.10.2", "relay=0", "signal=3"}));
    CTelvarionPCDlg& dlg = MakeWindow();

    RunMainWindow(dlg, 90000, [&](QDialog& window) {
        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 3), 0);
        EXPECT_EQ(ShownText(window, IDC_STATIC_SRV_ACTIVE).toStdString(), "Server: ACTIVE");

        BoxAnswerer answers;
        Recorder().WhenShown(169, [&](Dialog& d) {
            QDialog* w = Recorder().WindowOf(d);
            ASSERT_NE(w, nullptr);
            auto* box = ControlOf<QCheckBox>(*w, IDC_BRD_ENABLE);
            ASSERT_NE(box, nullptr);
            EXPECT_FALSE(box->isChecked());
            EXPECT_FALSE(ControlOf(*w, IDC_BRD_HOST)->isEnabled());
            // Checking the box enables the host field, and the mountpoint is filled with the
            // serial number.
            Click(box);
            Recorder().Flush(d); // the toolkit's changes reach the widgets on this thread
            EXPECT_TRUE(ControlOf(*w, IDC_BRD_HOST)->isEnabled());
            EXPECT_EQ(ControlOf<QLineEdit>(*w, IDC_BRD_MOUNTPOINT)->text().toStdString(),
                      "TV5500042");
            EXPECT_TRUE(ControlOf<QPlainTextEdit>(*w, IDC_BRD_TEXT)
                            ->toPlainText()
                            .startsWith(QStringLiteral("It will upload base data")));
            Shoot(d, "relay");
            Click(ControlOf(*w, IDOK));
        });
        Click(ControlOf(window, IDC_ICON_RELAY));
        EXPECT_EQ(answers.Texts(), std::vector<std::string>{SettingsMsg::kBrdDone});
        // The label change reaches the window by posted calls, so it is flushed before it is read.
        Recorder().Flush(dlg);
        EXPECT_EQ(ShownText(window, IDC_STATIC_SRV_ACTIVE).toStdString(),
                  "Server: ACTIVE + KVX CONNECT");
        bool sent = false;
        for (const std::string& l : Modem().Received())
            sent = sent || l.rfind("#SETBRD,1,kvxconnect.zantor.com,2102,", 0) == 0;
        EXPECT_TRUE(sent) << Joined(Modem().Received());

        // The serial-number dialog as Shift + click opens it (Shift itself is checked headless).
        cUpdateSerialNumber sn(&dlg.Session(), &dlg);
        RunWith(Recorder(), sn, [&](QDialog& w) {
            auto* edit = ControlOf<QLineEdit>(w, IDC_SN_EDIT);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text().toStdString(), "TV5500042");
            Shoot(sn, "serial-number");
            Click(ControlOf(w, IDCANCEL));
        });
    });
}

} // namespace

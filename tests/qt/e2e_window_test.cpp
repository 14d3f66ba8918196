// The program's window offscreen against telvarion-sim on a pseudo-terminal, in real time:
// a rover and a base found, shown and photographed; Disconnect, closing, and a modem unplugged
// while the window polls it.
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <algorithm>

#include "platform/DebugOut.h"
#include "tests/qt/E2eHarness.h"

namespace
{

using namespace e2e;

class E2eWindow : public E2eTest
{
};

// A rover set to the second caster of the list: the window finds it at 38400 without a
// telvarion.cfg, matches that caster, shows the rover's look and its live signal, and
// Disconnect brings the idle look back and frees the port.
TEST_F(E2eWindow, ClientConnectedShowsTheRoverItsCasterAndSignalThenDisconnects)
{
    WriteFile(
        "ntripcfg.txt",
        CasterFile({{"Office caster", "office.example.net", "2101", "surveyor", "secret", "0", "1"},
                    {"Sim caster", "sim.caster.test", "2101", "rover7", "r7pass", "0", "2"}},
                   0, "surveyor", "secret"));
    ASSERT_TRUE(
        StartModem({"role=CLIENT", "serial=TV7700123", "firmware=3.1.7", "gps_source=TRIMBLE",
                    "signal=4", "auto=on", "srv_address=sim.caster.test", "srv_port=2101",
                    "srv_mountpoint=SIM00007", "srv_user=rover7", "srv_password=r7pass"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    const std::string shot = ScreenshotPath("client-connected");
    QFile::remove(QString::fromStdString(shot));

    RunMainWindow(dlg, 90000, [&](QDialog& window) {
        auto* combo = ControlOf<QComboBox>(window, IDC_COM_LIST);
        ASSERT_NE(combo, nullptr);
        ASSERT_GE(combo->count(), 1);
        EXPECT_TRUE(combo->itemText(0).startsWith(QStringLiteral("COM1")))
            << combo->itemText(0).toStdString();
        EXPECT_EQ(combo->currentIndex(), 0);

        const int64_t connectMs = ConnectAndWaitPolled(dlg, window, 4);
        ASSERT_GE(connectMs, 0);
        Report("client: Connect to first polling turn", connectMs);
        Recorder().Flush(dlg);

        struct Line {
            int id;
            const char* text;
        };
        for (const Line& l :
             {Line{IDC_STATIC_SN, "SN: TV7700123"}, Line{IDC_SER1, "Svr: Sim caster"},
              Line{IDC_AUTH1, "Authorization: yes (rover7)"},
              Line{IDC_POSITION, "GPS Position: AUTO (TRIMBLE)"},
              Line{IDC_FIRMWARE, "FW v3.1.7"}}) {
            EXPECT_TRUE(Shown(window, l.id)) << l.id;
            EXPECT_EQ(ShownText(window, l.id).toStdString(), l.text) << l.id;
        }
        // The rover's picture, its level-4 signal and the icons a rover is offered.
        for (int id : {IDC_PIC_CLIENT, IDC_SIGNAL_4, IDC_ICON_LINK, IDC_ICON_CASTER, IDC_ICON_APN,
                       IDC_ICON_GPS, IDC_ICON_TO_SERVER, IDC_CONFIG_GROUP, IDC_AUTO_CONNECTION,
                       IDC_DISCONNECT})
            EXPECT_TRUE(Shown(window, id)) << "control " << id << " should show";
        for (int id : {IDC_PIC_SERVER, IDC_SIGNAL_M1, IDC_SIGNAL_0, IDC_SIGNAL_1, IDC_SIGNAL_2,
                       IDC_SIGNAL_3, IDC_ICON_UNLINK, IDC_ICON_UPDATE, IDC_ICON_TO_CLIENT,
                       IDC_ICON_RELAY, IDC_LOGO, IDC_PIC_CONNECTING1, IDC_CONNECT, IDC_TEL})
            EXPECT_FALSE(Shown(window, id)) << "control " << id << " should be hidden";
        auto* autoBox = ControlOf<QCheckBox>(window, IDC_AUTO_CONNECTION);
        ASSERT_NE(autoBox, nullptr);
        EXPECT_TRUE(autoBox->isChecked()) << "the modem's automatic connection is on";
        EXPECT_FALSE(ControlOf(window, IDC_COM_LIST)->isEnabled());

        // The caster the modem reported became the current one in the file; the speed was saved.
        const std::string cfg = ReadFile("ntripcfg.txt");
        EXPECT_NE(cfg.find("<server>1</server>"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("<user>rover7</user>\r\n<password>r7pass</password>\r\n</auth>"),
                  std::string::npos)
            << cfg;
        EXPECT_EQ(ReadFile("telvarion.cfg"), "2");
        EXPECT_TRUE(
            InOrder(Modem().Received(), {"DEVICE?", "#GETCFG?", "#GETGGA?", "#AUTO?", "#STCONNECT",
                                         "ADDRSERVER?", "#APN", "#SIGNALONCE", "#STCONNECT"}))
            << Joined(Modem().Received());

        ASSERT_TRUE(SaveScreenshot(dlg, shot));
        EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

        auto* disconnect = ControlOf<QAbstractButton>(window, IDC_DISCONNECT);
        ASSERT_NE(disconnect, nullptr);
        DebugOut::Clear();
        const size_t mark = Modem().TraceMark();
        const int64_t start = Time().NowMs();
        Click(disconnect);
        Report("client: Disconnect to idle look", Time().NowMs() - start);
        // Both threads confirmed within the handshake's second.
        EXPECT_FALSE(DebugOut::Contains("Counter=20\r\n"));
        EXPECT_EQ(DebugOut::Count("Sortim Thread Principal\r\n"), 1);
        EXPECT_EQ(dlg.Session().m_WorkerExited, 1);
        EXPECT_EQ(dlg.Session().m_AnimExited, 1);
        ExpectIdleLook(dlg, window, "after Disconnect");
        EXPECT_TRUE(combo->currentText().startsWith(QStringLiteral("COM1")));
        // The port is given back: the modem sees it closed.
        EXPECT_GE(WaitMs([&] { return Modem().SaysSince(mark, "port closed"); }, 10000), 0)
            << Modem().Trace();
    });
    EXPECT_TRUE(dlg.Ended());
}

// A base with a public IP and the relay upload on: the base's look, the activity line in green;
// closing the window while connected ends the run at once and leaves the modem as it was.
TEST_F(E2eWindow, ServerConnectedShowsTheBaseActiveWithRelayInGreenAndClosesWhileConnected)
{
    WriteFile("ntripcfg.txt", CasterFile({{"Office caster", "office.example.net", "2101",
                                           "surveyor", "secret", "0", "1"}},
                                         0, "surveyor", "secret"));
    WriteFile("telvarion.cfg", "2");
    ASSERT_TRUE(StartModem({"role=SERVER", "serial=TV5500042", "firmware=3.0.12", "ip=83.44.10.2",
                            "relay=1", "relay_host=relay.kvx.example", "signal=3"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    const std::string shot = ScreenshotPath("server-connected");
    QFile::remove(QString::fromStdString(shot));

    int64_t closedAt = 0;
    size_t mark = 0;
    const int result = RunMainWindow(dlg, 90000, [&](QDialog& window) {
        const int64_t connectMs = ConnectAndWaitPolled(dlg, window, 3);
        ASSERT_GE(connectMs, 0);
        Report("server: Connect to first polling turn", connectMs);
        Recorder().Flush(dlg);

        struct Line {
            int id;
            const char* text;
        };
        for (const Line& l :
             {Line{IDC_STATIC_SN, "Model: TELVARION SERVER"}, Line{IDC_SER1, "SN: TV5500042"},
              Line{IDC_AUTH1, "Server IP: 83.44.10.2"}, Line{IDC_POSITION, "Server Port: 2101"},
              Line{IDC_STATIC_SRV_ACTIVE, "Server: ACTIVE + KVX CONNECT"},
              Line{IDC_FIRMWARE, "FW v3.0.12"}}) {
            EXPECT_TRUE(Shown(window, l.id)) << l.id;
            EXPECT_EQ(ShownText(window, l.id).toStdString(), l.text) << l.id;
        }
        auto* active = ControlOf<QLabel>(window, IDC_STATIC_SRV_ACTIVE);
        ASSERT_NE(active, nullptr);
        EXPECT_EQ(active->palette().color(QPalette::WindowText), QColor(0, 125, 0));
        // A 3.x base uploads through the relay service: its icon, not the caster one.
        for (int id : {IDC_PIC_SERVER, IDC_SIGNAL_3, IDC_ICON_RELAY, IDC_ICON_APN, IDC_ICON_GPS,
                       IDC_ICON_TO_CLIENT, IDC_CONFIG_GROUP})
            EXPECT_TRUE(Shown(window, id)) << "control " << id << " should show";
        for (int id : {IDC_PIC_CLIENT, IDC_ICON_CASTER, IDC_ICON_TO_SERVER, IDC_ICON_LINK,
                       IDC_ICON_UNLINK, IDC_AUTO_CONNECTION, IDC_SIGNAL_4, IDC_LOGO})
            EXPECT_FALSE(Shown(window, id)) << "control " << id << " should be hidden";
        // A base is asked neither for its caster link nor for its caster.
        for (const std::string& line : Modem().Received()) {
            EXPECT_NE(line, "#STCONNECT");
            EXPECT_NE(line, "ADDRSERVER?");
        }
        EXPECT_TRUE(InOrder(Modem().Received(), {"DEVICE?", "#GETCFG?", "IP?", "#GETGGA?",
                                                 "#GETBRD?", "#APN", "#SIGNALONCE"}))
            << Joined(Modem().Received());

        ASSERT_TRUE(SaveScreenshot(dlg, shot));
        EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

        closedAt = Time().NowMs();
        mark = Modem().TraceMark();
        SendKey(&window, Qt::Key_Escape); // as the close box
    });
    Report("server: Escape to the end of the run", Time().NowMs() - closedAt);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dlg.Session().m_WorkerExited, 1);
    EXPECT_EQ(dlg.Session().m_AnimExited, 1);
    EXPECT_LT(Time().NowMs() - closedAt, 3000);
    // The port was given back as the window went, and the modem was told nothing on the way.
    EXPECT_GE(WaitMs([&] { return Modem().SaysSince(mark, "port closed"); }, 10000), 0)
        << Modem().Trace();
    // (A polling turn may have been under way.)
    for (const std::string& line : Modem().Received(mark))
        EXPECT_TRUE(line == "#APN" || line == "#SIGNALONCE") << line;
}

// The modem unplugged while the window polls it: the window falls back to "Connecting ...",
// its scan cannot open the port any more, says so, and ends in the idle look without a hang.
// The modem is COM1. Once its link goes, COM1 names the machine's first serial device if it
// has one: the session must not take that device for the modem it lost.
TEST_F(E2eWindow, UnpluggedWhilePollingFallsBackThenReportsThePortAndEndsIdle)
{
    WriteFile("ntripcfg.txt", CasterFile({{"Office caster", "office.example.net", "2101",
                                           "surveyor", "secret", "0", "1"}},
                                         0, "surveyor", "secret"));
    WriteFile("telvarion.cfg", "2");
    const int com = 1;
    ASSERT_TRUE(StartModem({"role=CLIENT", "gps_source=TRIMBLE", "signal=3"}, com));
    CTelvarionPCDlg& dlg = MakeWindow();

    RunMainWindow(dlg, 90000, [&](QDialog& window) {
        auto* combo = ControlOf<QComboBox>(window, IDC_COM_LIST);
        ASSERT_NE(combo, nullptr);
        const QString entry = QStringLiteral("COM%1 (/dev/pts/").arg(com);
        for (int i = 0; i < combo->count() && !combo->currentText().startsWith(entry); ++i)
            SendKey(combo, Qt::Key_Down);
        ASSERT_TRUE(combo->currentText().startsWith(entry)) << combo->currentText().toStdString();
        ASSERT_EQ(dlg.GetCurSel(IDC_COM_LIST), combo->currentIndex());

        const int64_t connectMs = ConnectAndWaitPolled(dlg, window, 3);
        ASSERT_GE(connectMs, 0);
        const size_t textsBefore = Recorder().TextsOf(IDC_TEL).size();

        SeenBox box;
        AnswerNextBox(QMessageBox::Ok, &box, 60000);
        const int64_t unplugged = Time().NowMs();
        Modem().Unplug();
        const int64_t boxMs = WaitMs([&] { return box.answered; }, 60000);
        ASSERT_GE(boxMs, 0) << "no message after the modem went; progress line: "
                            << dlg.GetText(IDC_TEL);
        Report("unplug: to the port error message", boxMs);
        EXPECT_EQ(box.text.toStdString(), "Error opening Com Port");
        EXPECT_EQ(box.title.toStdString(), kAppName);

        const int64_t idleMs = WaitMs(
            [&] {
                return dlg.Session().m_WorkerExited == 1 && dlg.Session().m_AnimExited == 1 &&
                       Shown(window, IDC_CONNECT);
            },
            10000);
        ASSERT_GE(idleMs, 0) << "no idle look after the message";
        Report("unplug: message answered to idle look", idleMs);
        Report("unplug: whole way", Time().NowMs() - unplugged);
        ExpectIdleLook(dlg, window, "after the unplugged modem");

        // What the progress line said since the unplug, in order.
        std::vector<std::string> texts = Recorder().TextsOf(IDC_TEL);
        texts.erase(texts.begin(), texts.begin() + std::min(textsBefore, texts.size()));
        EXPECT_TRUE(InOrder(texts, {"Connecting ...", "Connecting at 9600...", ""}))
            << Joined(texts);

        int status = -1;
        EXPECT_TRUE(Modem().WaitExit(5000, &status));
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(Modem().Said("unplugged"));
        // The list was built again without the gone modem (COM1 may be another device now).
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_FALSE(combo->itemText(i).startsWith(QStringLiteral("COM%1 (/dev/pts/").arg(com)))
                << combo->itemText(i).toStdString();
    });
    EXPECT_TRUE(dlg.Ended());
}

} // namespace

// A caster's source table of a few hundred records fetched through telvarion-sim at 115200
// bit/s in real time, chosen from in the mountpoint chooser, and the modem connected to it: the
// program ends. (The 2,000-record table is the fetch tests' and the bench's.)
#include <QImage>
#include <QLabel>
#include <QTreeWidget>

#include "caster/ConnectDialog.h"
#include "tests/qt/E2eHarness.h"

namespace
{

using namespace e2e;

class E2eSourceTable : public E2eTest
{
};

constexpr int kRecords = 300;

TEST_F(E2eSourceTable, ThreeHundredMountpointsListedChosenAndConnectedThenTheProgramEnds)
{
    WriteFile("ntripcfg.txt",
              CasterFile({{"Sim caster", "sim.caster.test", "2101", "rover7", "r7pass", "0", "2"}},
                         0, "rover7", "r7pass"));
    WriteFile("telvarion.cfg", "4");
    ASSERT_TRUE(
        StartModem({"role=CLIENT", "baud=115200", "gps_source=TRIMBLE", "signal=3",
                    "caster=sim.caster.test:2101", "caster.records=" + std::to_string(kRecords),
                    "caster.user=rover7", "caster.password=r7pass", "caster.check_mountpoint=on"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    const std::string shot = ScreenshotPath("mountpoints");
    QFile::remove(QString::fromStdString(shot));

    // Far down the list, so the whole table must have come; the made-up table gives entry
    // 274 the CMR+ format, a single base and basic authentication.
    const int pick = 274;
    const std::string mountpoint = "SIM00275";
    bool chooserSeen = false;
    SeenBox box;
    size_t connectMark = 0;
    int64_t clickedAt = 0, chooserAt = 0, connectAt = 0, boxAt = 0;

    Recorder().WhenShown(166, [&](Dialog& chooser) {
        chooserAt = Time().NowMs();
        chooserSeen = true;
        // A failed check below must not leave the chooser's run going.
        struct EndRun {
            Dialog& d;
            ~EndRun()
            {
                if (!d.Ended()) d.EndDialog(IDCANCEL);
            }
        } endRun{chooser};
        QDialog* w = Recorder().WindowOf(chooser);
        ASSERT_NE(w, nullptr);
        QDialog& window = *w;
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Caster List"));
        auto* list = ControlOf<QTreeWidget>(window, IDC_MOUNTPOINT_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() >= kRecords; }, 10000))
            << "the chooser lists " << list->topLevelItemCount() << " mountpoints";
        // Every record in stream order, none dropped at either end.
        EXPECT_EQ(list->topLevelItemCount(), kRecords);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("SIM00001"));
        EXPECT_EQ(list->topLevelItem(kRecords - 1)->text(0), QStringLiteral("SIM00300"));

        // The user scrolls to the mountpoint and clicks it.
        QTreeWidgetItem* item = list->topLevelItem(pick);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0).toStdString(), mountpoint);
        list->scrollToItem(item);
        const QRect r = list->visualItemRect(item);
        Click(list->viewport(), r.center(), r.center());
        auto lineIs = [&](int id, const char* text) {
            auto* l = ControlOf<QLabel>(window, id);
            return l && l->text() == QString::fromUtf8(text);
        };
        EXPECT_TRUE(
            WaitUntil([&] { return lineIs(IDC_MOUNTPOINT_NAME, "Name: Station 275"); }, 5000))
            << ShownText(window, IDC_MOUNTPOINT_NAME).toStdString();
        EXPECT_TRUE(lineIs(IDC_MOUNTPOINT_AUTH, "Authorization: Basic"));
        EXPECT_TRUE(lineIs(IDC_MOUNTPOINT_FORMAT, "Format: CMR+"));
        EXPECT_TRUE(lineIs(IDC_MOUNTPOINT_SOLUTION, "Solution: Simple Base"));
        EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), pick);

        EXPECT_TRUE(SaveScreenshot(chooser, shot));
        EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());

        auto* connect = ControlOf<QAbstractButton>(window, IDOK);
        ASSERT_NE(connect, nullptr);
        EXPECT_EQ(connect->text(), QStringLiteral("Connect"));
        AnswerNextBox(QMessageBox::Ok, &box, 30000);
        connectAt = Time().NowMs();
        connectMark = Modem().TraceMark();
        Click(connect); // returns once the outcome has been shown and answered
        boxAt = Time().NowMs();
    });

    const int result = RunMainWindow(dlg, 120000, [&](QDialog& window) {
        const int64_t connectMs = ConnectAndWaitPolled(dlg, window, 3);
        ASSERT_GE(connectMs, 0);
        Report("source table: Connect at 115200 to first polling turn", connectMs);
        // The modem reports no caster link: the icon offers to connect one.
        ASSERT_TRUE(Shown(window, IDC_ICON_LINK));
        EXPECT_EQ(ShownText(window, IDC_SER1).toStdString(), "Svr: Sim caster");
        auto* link = ControlOf(window, IDC_ICON_LINK);
        clickedAt = Time().NowMs();
        Click(link); // the fetch, the chooser and the connection run inside the click
    });

    ASSERT_TRUE(chooserSeen) << "no mountpoint chooser; modem trace:\n" << Modem().Trace();
    Report("source table: click to the chooser (fetch of the table)", chooserAt - clickedAt);
    Report("source table: Connect to the answered message", boxAt - connectAt);
    EXPECT_TRUE(box.answered);
    EXPECT_EQ(box.text.toStdString(),
              "Telvarion configured. When you press OK, application will exit.");
    EXPECT_EQ(box.title.toStdString(), kAppName);
    // The confirmed connection ends the program's window with 0.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(dlg.Session().m_WorkerExited, 1);
    EXPECT_EQ(dlg.Session().m_SourceCount, kRecords);

    // NTRIP 2.0 lines, the connect with the chosen credentials.
    EXPECT_TRUE(InOrder(Modem().Received(),
                        {"#SIGNAL OFF", "#LIST 2,sim.caster.test:2101",
                         "#CONNECT 2,sim.caster.test:2101/" + mountpoint + " rover7:r7pass"}))
        << Joined(Modem().Received());

    // The modem keeps the connection after the program has gone.
    ASSERT_GE(WaitMs([&] { return Modem().SaysSince(connectMark, "port closed"); }, 10000), 0);
    const std::string addr = AskModem(4, "ADDRSERVER?\r\n", "<OK");
    EXPECT_NE(addr.find("ADDRSERVER,sim.caster.test:2101," + mountpoint + ",rover7,r7pass"),
              std::string::npos)
        << addr;
    const std::string link = AskModem(4, "#STCONNECT\r\n", "<OK");
    EXPECT_NE(link.find("ON\r\n<OK"), std::string::npos) << link;
}

} // namespace

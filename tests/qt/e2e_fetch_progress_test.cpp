// A source table at 9600 bit/s through telvarion-sim in real time: while it comes, the main
// window's thread goes on with its events and a progress window counts the records.
#include <QLabel>
#include <QTimer>

#include "caster/ConnectDialog.h"
#include "session/ExchangeProgress.h"
#include "tests/qt/E2eHarness.h"

namespace
{

using namespace e2e;

class E2eFetchProgress : public E2eTest
{
};

constexpr int kRecords = 60;

int KeptShown(QDialog& progress)
{
    auto* label = ControlOf<QLabel>(progress, IDC_PROGRESS_COUNT);
    if (!label) return -1;
    const QString prefix = QStringLiteral("Mountpoints kept: ");
    const QString text = label->text();
    return text.startsWith(prefix) ? text.mid(prefix.size()).toInt() : -1;
}

TEST_F(E2eFetchProgress, TheWindowKeepsItsEventsWhileTheProgressCountsTheRecords)
{
    WriteFile("ntripcfg.txt",
              CasterFile({{"Slow caster", "slow.caster.test", "2101", "rover7", "r7pass", "0", "2"}},
                         0, "rover7", "r7pass"));
    WriteFile("telvarion.cfg", "0");
    ASSERT_TRUE(StartModem({"role=CLIENT", "baud=9600", "gps_source=TRIMBLE", "signal=3",
                            "caster=slow.caster.test:2101",
                            "caster.records=" + std::to_string(kRecords), "caster.user=rover7",
                            "caster.password=r7pass"}));
    CTelvarionPCDlg& dlg = MakeWindow();
    const std::string shot = ScreenshotPath("fetch-progress");
    QFile::remove(QString::fromStdString(shot));

    // Ticks of a timer on the window's thread, and what the progress window showed.
    int ticks = 0, ticksWhileFetching = 0, lastKept = -1, keptUpdates = 0;
    bool progressSeen = false, shotTaken = false, chooserSeen = false;
    std::string rateLine, whatLine;
    int64_t progressShownAt = 0, progressGoneAt = 0;
    QTimer ticker;
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();

    Recorder().WhenShown(170, [&](Dialog& progress) {
        progressSeen = true;
        progressShownAt = Time().NowMs();
        const int ticksAtStart = ticks;
        QDialog* w = Recorder().WindowOf(progress);
        ASSERT_NE(w, nullptr);
        auto* watch = new QTimer(w); // goes with the progress window
        watch->setInterval(100);
        QObject::connect(watch, &QTimer::timeout, [&, w, ticksAtStart] {
            ticksWhileFetching = ticks - ticksAtStart;
            const int kept = KeptShown(*w);
            if (kept != lastKept && kept >= 0) {
                lastKept = kept;
                ++keptUpdates;
            }
            whatLine = ShownText(*w, IDC_PROGRESS_WHAT).toStdString();
            rateLine = ShownText(*w, IDC_PROGRESS_RATE).toStdString();
            if (!shotTaken && kept >= kRecords / 3) {
                shotTaken = true;
                EXPECT_TRUE(SaveScreenshot(progress, shot));
            }
        });
        QObject::connect(w, &QObject::destroyed, [&] { progressGoneAt = Time().NowMs(); });
        watch->start();
    });
    Recorder().WhenShown(166, [&](Dialog& chooser) {
        chooserSeen = true;
        chooser.PressEscape();
    });

    RunMainWindow(dlg, 120000, [&](QDialog& window) {
        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 3), 0);
        ASSERT_TRUE(Shown(window, IDC_ICON_LINK));
        Click(ControlOf(window, IDC_ICON_LINK)); // fetch and chooser run inside the click
        dlg.CloseWindow(IDOK);
    });

    ASSERT_TRUE(progressSeen) << "no progress window; modem trace:\n" << Modem().Trace();
    EXPECT_TRUE(chooserSeen);
    EXPECT_EQ(dlg.Session().m_SourceCount, kRecords);
    EXPECT_EQ(whatLine, "Receiving the source table of Slow caster...");
    // The last figures the window showed are the whole table's.
    EXPECT_EQ(lastKept, kRecords);
    EXPECT_GE(keptUpdates, 5) << "the count should move as records come";
    EXPECT_EQ(rateLine.rfind("Received ", 0), 0u) << rateLine;
    EXPECT_NE(rateLine.find(" at 9600 bit/s"), std::string::npos) << rateLine;
    // Every 50 ms tick of the fetch's seconds came (a frozen thread would give none); a busy
    // machine may delay some.
    const int64_t fetchMs = progressGoneAt - progressShownAt;
    Report("source table at 9600: progress window up", fetchMs);
    EXPECT_GT(fetchMs, 5000) << "60 records at 9600 bit/s take several seconds";
    EXPECT_GE(ticksWhileFetching, int(fetchMs / 50 / 2));
    EXPECT_TRUE(shotTaken);
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

} // namespace

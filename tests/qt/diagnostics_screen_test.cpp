// The diagnostics window on screen: opened with Ctrl+D over a connected session against
// telvarion-sim whose level changes on every answer, and its plot drawn with a gap.
#include <QAction>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <set>

#include "app/DiagnosticsDialog.h"
#include "tests/qt/E2eHarness.h"
#include "ui/qt/PlotView.h"

namespace
{

using namespace e2e;

class QtDiagnostics : public E2eTest
{
};

// Every label of the window shows its whole text on one line.
void ExpectLabelsFit(QDialog& window)
{
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const QFontMetrics fm(label->font());
        EXPECT_LE(fm.horizontalAdvance(label->text()), label->contentsRect().width())
            << label->text().toStdString();
    }
}

// How many pixels of an image have this colour.
int PixelsOf(const QImage& image, QRgb color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (color & 0xffffff);
    return n;
}

TEST_F(QtDiagnostics, CtrlDOpensTheWindowOverAConnectedSessionWithAChangingLevel)
{
    ASSERT_TRUE(StartModem({"role=CLIENT", "serial=TV7700123", "firmware=3.1.7",
                            "gps_source=TRIMBLE", "signal_steps=4,3,1,2", "apn_user=surveyor",
                            "apn_password=Apn-S3cret"}));
    WriteFile("telvarion.cfg", "2");
    CTelvarionPCDlg& dlg = MakeWindow();
    const std::string shot = ScreenshotPath("diagnostics");
    QFile::remove(QString::fromStdString(shot));

    const int64_t started = Time().NowMs();
    RunMainWindow(dlg, 30000, [&](QDialog& window) {
        // The system menu's entry is the window's context menu, and Ctrl+D its key.
        EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
        ASSERT_EQ(window.actions().size(), 1);
        EXPECT_EQ(window.actions()[0]->text(), QStringLiteral("Diagnostics…"));
        EXPECT_EQ(window.actions()[0]->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));

        ASSERT_GE(ConnectAndWaitPolled(dlg, window, 4), 0);
        QApplication::setActiveWindow(&window);
        QTest::keyClick(&window, Qt::Key_D, Qt::ControlModifier);
        ASSERT_NE(dlg.Diagnostics(), nullptr) << "Ctrl+D opened nothing";
        CDiagnosticsDlg& diag = *dlg.Diagnostics();
        QDialog* shown = Recorder().WindowOf(diag);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_FALSE(shown->isModal());
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Diagnostics"));

        // The level steps 4, 3, 1, 2 on the modem's answers; the window's own timer follows.
        auto* plot = ControlOf<PlotView>(*shown, IDC_DIAG_PLOT);
        ASSERT_NE(plot, nullptr);
        const auto levelsPlotted = [&] {
            std::set<int> levels;
            for (const PlotPoint& p : diag.GetPlot(IDC_DIAG_PLOT))
                if (!p.gap) levels.insert(int(p.y));
            return levels.size();
        };
        EXPECT_GE(WaitMs([&] { return levelsPlotted() >= 3; }, 8000), 0)
            << "levels plotted: " << levelsPlotted();
        auto* log = ControlOf<QPlainTextEdit>(*shown, IDC_DIAG_LOG);
        ASSERT_NE(log, nullptr);
        const QString logText = log->toPlainText();
        EXPECT_TRUE(logText.contains(QStringLiteral(" > #SIGNALONCE"))) << logText.toStdString();
        EXPECT_TRUE(logText.contains(QStringLiteral(" < +SIGNAL:")));
        EXPECT_FALSE(logText.contains(QStringLiteral("Apn-S3cret")));
        EXPECT_EQ(ShownText(*shown, IDC_DIAG_PORT).toStdString(),
                  "COM1 (" + dlg.Session().m_ComDevice + ")");
        EXPECT_EQ(ShownText(*shown, IDC_DIAG_SPEED), QStringLiteral("38400 bit/s"));
        EXPECT_EQ(ShownText(*shown, IDC_DIAG_SIM), QStringLiteral("SIM ready, APN ready"));
        ExpectLabelsFit(*shown);
        // The main window stays usable while it shows.
        EXPECT_TRUE(ControlOf(window, IDC_DISCONNECT)->isEnabled());

        ASSERT_TRUE(SaveScreenshot(diag, shot));
        EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
        dlg.PressEscape(); // closes the main window
    });
    // Closing the main window took the diagnostics window down first.
    EXPECT_EQ(dlg.Diagnostics(), nullptr);
    Report("diagnostics: run", Time().NowMs() - started);
}

// The plot of a history with the modem lost between two levels: the line in its colour on
// both sides, the shaded band between, and the axes' texts inside the control.
TEST_F(QtDiagnostics, PlotDrawsTheLevelsAndTheGapWhereTheModemWasLost)
{
    DeviceSession session;
    SignalHistory& h = session.m_SignalHistory;
    for (int64_t ms = 0; ms <= 40000; ms += 1000)
        h.Record(ms, ms < 15000 ? 3 : 2);
    h.Lost(41000);
    for (int64_t ms = 70000; ms <= 100000; ms += 1000)
        h.Record(ms, ms < 85000 ? -1 : 4);

    CDiagnosticsDlg diag(session, nullptr);
    diag.ShowModeless(0);
    QDialog* shown = Recorder().WindowOf(diag);
    ASSERT_NE(shown, nullptr);
    auto* plot = ControlOf<PlotView>(*shown, IDC_DIAG_PLOT);
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(diag.GetPlot(IDC_DIAG_PLOT), SignalPlotPoints(h.Runs()));
    const QImage image = plot->grab().toImage();
    const int line = PixelsOf(image, qRgb(0x1f, 0x5f, 0xb0));
    const int band = PixelsOf(image, qRgb(0xf6, 0xd5, 0xd5));
    EXPECT_GT(line, 100);
    EXPECT_GT(band, 1000);
    // The band lies between 41 s and 70 s of 100: no line pixel inside it, away from its edges.
    const int x41 = int(image.width() * 0.45), x70 = int(image.width() * 0.65);
    int lineInside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = x41; x < x70; ++x)
            lineInside += (image.pixel(x, y) & 0xffffff) == 0x1f5fb0;
    EXPECT_EQ(lineInside, 0);
    EXPECT_EQ(PlotView::ElapsedText(100), QStringLiteral("1:40"));
    EXPECT_EQ(PlotView::ElapsedText(3725), QStringLiteral("1:02:05"));
    ASSERT_TRUE(SaveScreenshot(diag, ScreenshotPath("diagnostics-gap")));
    diag.EndDialog(IDCANCEL);
}

} // namespace

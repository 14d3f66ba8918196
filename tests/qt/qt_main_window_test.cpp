// The main window as a surveyor first sees it, photographed offscreen.
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/MainDialog.h"
#include "sim/MemoryPort.h"
#include "tests/qt/SampleDialogs.h"
#include "tests/support/IdleLook.h"
#include "ui/qt/ControlWidgets.h"

namespace
{

// Opens the main dialog over a MemoryPort with COM1, 3 and 12 present and checks its idle look.
// This covers the title, minimize box and icon, which IdleLook controls are shown, hidden or
// empty, that the three pictures have artwork, the COM list and the Connect text. A screenshot is
// saved with SaveScreenshot, loaded back and measured with InkIn. InkIn gives the share of
// non-white pixels in a rectangle, which proves the pictures and the button are drawn and the
// strip below the plug is blank.
class QtMainWindow : public QtTest
{
};

// Share of pixels in r that are not white.
double InkIn(const QImage& img, const QRect& r)
{
    // Counts every pixel of r, including its right and bottom edges; an empty rect yields 0
    // instead of dividing by zero. For example, a 10x10 rect with 5 non-white pixels gives 0.05.
    int ink = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++all)
            if (img.pixelColor(x, y) != QColor(Qt::white)) ++ink;
    return all ? double(ink) / all : 0.0;
}

TEST_F(QtMainWindow, IdleLookShowsLogoPlugComListConnectAndCasterIcon)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VirtualClock clock;
    MemoryPort port(clock);
    port.SetPresent({1, 3, 12});
    CTelvarionPCDlg dlg(dir.path().toStdString(), port, clock);
    const std::string path = ScreenshotPath("idle");
    QFile::remove(QString::fromStdString(path));

    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("ZANTOR Telvarion v3.0.3.5"));
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window.windowIcon().isNull()) << "icon 128";

        for (const LookControl& c : kIdleShown) {
            QWidget* w = ControlOf(window, c.id);
            ASSERT_NE(w, nullptr) << c.what;
            EXPECT_TRUE(w->isVisible()) << c.what;
        }
        for (const LookControl& c : kIdleHidden) {
            QWidget* w = ControlOf(window, c.id);
            ASSERT_NE(w, nullptr) << c.what;
            EXPECT_FALSE(w->isVisible()) << c.what;
        }
        for (const LookControl& c : kIdleEmptyLines) {
            auto* line = ControlOf<QLabel>(window, c.id);
            ASSERT_NE(line, nullptr) << c.what;
            EXPECT_EQ(line->text(), QString()) << c.what;
        }
        for (int id : {IDC_LOGO, IDC_PIC_CONNECTING1, IDC_ICON_CASTER}) {
            auto* pic = ControlOf<ArtPicture>(window, id);
            ASSERT_NE(pic, nullptr) << id;
            EXPECT_TRUE(pic->HasPicture()) << "artwork " << pic->ResourceId() << " missing";
        }
        auto* combo = ControlOf<QComboBox>(window, IDC_COM_LIST);
        EXPECT_EQ(combo->count(), 3);
        EXPECT_TRUE(combo->currentText().startsWith(QStringLiteral("COM1")));
        EXPECT_EQ(ControlOf<QPushButton>(window, IDC_CONNECT)->text(), QStringLiteral("Connect"));

        ASSERT_TRUE(SaveScreenshot(dlg, path));
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
        EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 2000);
        // The pictures are drawn, not just placed.
        const qreal dpr = window.devicePixelRatio();
        for (int id : {IDC_LOGO, IDC_PIC_CONNECTING1, IDC_ICON_CASTER, IDC_CONNECT}) {
            QWidget* w = ControlOf(window, id);
            // Widget geometry is in logical pixels; it is scaled by dpr to index the saved image,
            // which is the window size times dpr.
            const QRect r(w->geometry().topLeft() * dpr, w->geometry().size() * dpr);
            // More than 3 percent non-white counts as drawn.
            EXPECT_GT(InkIn(shot, r), 0.03) << "control " << id << " looks empty";
        }
        // Nothing of the connected look leaks into the idle one: the status area is blank.
        const BaseUnits bu = dynamic_cast<DialogWidget&>(window).Units();
        // A strip 195x12 dialog units at (7,127), converted to pixels and scaled by dpr; a single
        // non-white pixel fails the check.
        const QRect belowPlug(DuToPxX(7, bu) * dpr, DuToPxY(127, bu) * dpr, DuToPxX(195, bu) * dpr,
                              DuToPxY(12, bu) * dpr);
        EXPECT_EQ(InkIn(shot, belowPlug), 0.0);
    });
}

} // namespace

// The window's COM list on screen: described USB adapters, photographed offscreen, and a line
// plugged while the window is open.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <unistd.h>

#include "app/MainDialog.h"
#include "platform/SerialPort.h"
#include "tests/platform/TempTree.h"
#include "tests/qt/SampleDialogs.h"
#include "tests/support/FakeSysfs.h"
#include "tests/support/TempDir.h"

namespace
{

// Checks the main window's COM list under Qt. Three fake USB adapters are written under a
// temporary sysfs tree, and they must appear as described entries beside an undescribed COM1. The
// closed field must show a tooltip only for entries wider than itself, and the open popup must be
// wide enough for every entry. A composite of the window with its popup is saved as a screenshot.
// A second test watches a directory and expects a com7 symlink to a pty to add, and later remove,
// its COM7 entry while the dialog runs. Both tests act inside RunWith's callback and poll with
// WaitFor, because list changes arrive through the event loop.
class QtPortsDescribed : public QtTest
{
};

TEST_F(QtPortsDescribed, TheOpenComListNamesEachAdapterInFull)
{
    TempDir root;
    const std::string sys = root / "sys";
    AddFakeUsbAdapter(sys, {"ttyUSB0", "pci0000:00/usb1/1-2", "1-2:1.0/ttyUSB0", "0403", "6001",
                            "FTDI", "FT232R USB UART"});
    AddFakeUsbAdapter(sys, {"ttyUSB1", "pci0000:00/usb1/1-3", "1-3:1.0/ttyUSB1", "10c4", "ea60",
                            "Silicon Labs", "CP2102 USB to UART Bridge Controller"});
    AddFakeUsbAdapter(sys, {"ttyACM0", "pci0000:00/usb2/2-1", "2-1:1.0", "1546", "01a9",
                            "u-blox AG - www.u-blox.com", "u-blox GNSS receiver"});
    VirtualClock clock;
    // Maps COM numbers 3, 4 and 5 to the three tty names; the expected texts below are what the
    // dialog builds from those fake descriptions, while COM1 has no mapping and carries no
    // description.
    DescribedPort port(clock, sys, {{3, "ttyUSB0"}, {4, "ttyUSB1"}, {5, "ttyACM0"}});
    port.SetPresent({1, 3, 4, 5}); // COM1: a line without a description, as the simulator's
    CTelvarionPCDlg dlg(root.path(), port, clock);
    const std::string path = ScreenshotPath("ports-described");
    QFile::remove(QString::fromStdString(path));

    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* combo = ControlOf<QComboBox>(window, IDC_COM_LIST);
        ASSERT_NE(combo, nullptr);
        // Polls because the list may still be filling after the callback starts; four entries
        // means COM1 plus the three adapters.
        ASSERT_TRUE(WaitFor([&] { return combo->count() == 4; }));
        const QStringList expected = {
            QStringLiteral("COM1 (memory1)"),
            QStringLiteral("COM3 (ttyUSB0, FTDI FT232R USB UART)"),
            QStringLiteral("COM4 (ttyUSB1, Silicon Labs CP2102 USB to UART Bridge Controller)"),
            QStringLiteral("COM5 (ttyACM0, u-blox GNSS receiver)"),
        };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(combo->itemText(i), expected[i]);

        // The closed field cuts a long entry; hovering shows it whole. A short one needs no tip.
        dlg.SetCurSel(IDC_COM_LIST, 0);
        ASSERT_TRUE(WaitFor([&] { return combo->currentIndex() == 0; }));
        EXPECT_EQ(combo->toolTip(), QString());
        dlg.SetCurSel(IDC_COM_LIST, 1);
        ASSERT_TRUE(WaitFor([&] { return combo->currentIndex() == 1; }));
        EXPECT_EQ(combo->toolTip(), expected[1]);
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }));

        // Each entry whole in the open list, however narrow the field.
        QAbstractItemView* view = combo->view();
        const QFontMetrics fm(view->font());
        // Each entry's text plus 3 pixels of margin on each side must fit the popup's viewport;
        // the next check shows the closed field is narrower than the longest entry, so this width
        // comes from the popup itself.
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(fm.horizontalAdvance(combo->itemText(i)) + 2 * 3, view->viewport()->width())
                << combo->itemText(i).toStdString();
        EXPECT_LT(combo->width(), fm.horizontalAdvance(expected[2])) << "the field alone is short";

        // The window with the open list over it, as the user sees them.
        const QPixmap under = window.grab();
        const QPixmap over = popup->grab();
        // Both grabs are placed in window coordinates: the popup's offset is its global origin
        // minus the window's. For a 400x300 window and a 420x120 popup at (10,280), the union is
        // (0,0) 430x400.
        const QPoint origin = window.mapToGlobal(QPoint(0, 0));
        const QRect popupRect(popup->mapToGlobal(QPoint(0, 0)) - origin, popup->size());
        const QRect all = QRect(QPoint(0, 0), window.size()).united(popupRect);
        const qreal dpr = under.devicePixelRatio();
        // The canvas is scaled by the device pixel ratio so grabs taken at 2x keep full
        // resolution; drawing at minus the union's top-left covers a popup that sticks out above
        // or left of the window.
        QImage shot((all.size() * dpr), QImage::Format_ARGB32);
        shot.setDevicePixelRatio(dpr);
        shot.fill(Qt::white);
        {
            QPainter p(&shot);
            p.drawPixmap(-all.topLeft(), under);
            p.drawPixmap(popupRect.topLeft() - all.topLeft(), over);
        }
        QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
        ASSERT_TRUE(shot.save(QString::fromStdString(path)));
        // A size floor rejects a nearly empty image file.
        EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 2000);
        // Closed before leaving the callback so the run ends without an open popup.
        combo->hidePopup();
    });
}

// On screen, the watch's refill reaches the window through the event loop.
TEST_F(QtPortsDescribed, APluggedLineJoinsTheOpenWindowsList)
{
    TempDir dir;
    Pty line;
    ASSERT_TRUE(line.ok());
    VirtualClock clock;
    // The sysfs path does not exist, so the COM7 entry carries only the pty's device name, as
    // built into entry below.
    auto port = MakeSystemSerialPort(dir.path(), dir / "no-sysfs");
    CTelvarionPCDlg dlg(dir.path(), *port, clock);
    // Watches dir itself, where the com7 link is created, so that creating or deleting the link
    // triggers a refill.
    dlg.WatchDevices({dir.path()});
    const QString entry = QString::fromStdString("COM7 (" + line.slave() + ")");

    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* combo = ControlOf<QComboBox>(window, IDC_COM_LIST);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->findText(entry), -1);
        QElapsedTimer t;
        t.start();
        // A link named com7 to the pty slave makes COM7 appear; the elapsed time goes into the
        // failure message if the 1000 ms wait runs out.
        ASSERT_EQ(symlink(line.slave().c_str(), (dir / "com7").c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return combo->findText(entry) >= 0; }, 1000))
            << "not listed after " << t.elapsed() << " ms";
        // Deleting the link must drop the entry again within the same limit.
        ASSERT_EQ(unlink((dir / "com7").c_str()), 0);
        EXPECT_TRUE(WaitFor([&] { return combo->findText(entry) < 0; }, 1000));
    });
}

} // namespace

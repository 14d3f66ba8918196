// The mountpoint chooser on screen over a real caster's table, photographed offscreen.
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <fstream>
#include <sstream>

#include "session/DeviceSession.h"
#include "caster/ConnectDialog.h"
#include "caster/SourceTable.h"
#include "tests/qt/SampleDialogs.h"

namespace {

class QtMountpoints : public QtTest {};

std::string TestTable(const std::string& name)
{
    std::ifstream in(std::string(TELV_TESTDATA) + "/sourcetables/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST_F(QtMountpoints, ChooserShowsTheListAndTheSelectedMountpoint)
{
    DeviceSession s;
    const std::string table = TestTable("07-mncors-trimble-pivot-cmr.txt");
    ASSERT_FALSE(table.empty());
    SourceTableParser parser(s.m_Source, s.m_SourceCount);
    parser.Feed(reinterpret_cast<const uint8_t*>(table.data()), table.size());
    ASSERT_EQ(s.m_SourceCount, 13);

    cConnectDialog dlg(&s, nullptr);
    const std::string path = ScreenshotPath("mountpoints-real-table");
    QFile::remove(QString::fromStdString(path));

    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Caster List"));
        // The longest identifier of the table, with its parentheses.
        dlg.SelectItem(IDC_MOUNTPOINT_LIST, 3);
        ASSERT_TRUE(WaitFor([&] {
            auto* l = ControlOf<QLabel>(window, IDC_MOUNTPOINT_NAME);
            return l && l->text() == QStringLiteral("Name: CMR Plus NAD83(1996)");
        }));

        auto* list = ControlOf<QListWidget>(window, IDC_MOUNTPOINT_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 13);
        EXPECT_EQ(list->currentRow(), 3);
        // Thirteen mountpoints are more than the list shows at once: its scroll bar is up
        // and reaches the last one.
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        const QRect view = list->viewport()->rect();
        EXPECT_FALSE(view.contains(list->visualItemRect(list->item(12))));
        const int shown = bar->value();
        bar->setValue(bar->maximum());
        EXPECT_TRUE(view.contains(list->visualItemRect(list->item(12))));
        bar->setValue(shown);
        auto* connect = ControlOf<QPushButton>(window, IDOK);
        ASSERT_NE(connect, nullptr);
        EXPECT_EQ(connect->text(), QStringLiteral("Connect"));
        EXPECT_TRUE(connect->isVisible());
        EXPECT_TRUE(connect->isDefault());
        QWidget* cancel = ControlOf(window, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        EXPECT_FALSE(cancel->isVisible());

        const char* expected[] = {"Name: CMR Plus NAD83(1996)", "Authorization: Basic",
                                  "Format: CMR+", "Solution: VRS"};
        int k = 0;
        for (int id : {IDC_MOUNTPOINT_NAME, IDC_MOUNTPOINT_AUTH, IDC_MOUNTPOINT_FORMAT,
                       IDC_MOUNTPOINT_SOLUTION}) {
            auto* label = ControlOf<QLabel>(window, id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_EQ(label->text().toStdString(), expected[k++]);
            // The whole line shows inside its label, and the label inside the group.
            const QFontMetrics fm(label->font());
            EXPECT_LE(fm.horizontalAdvance(label->text()), label->width()) << id;
            QWidget* group = ControlOf(window, IDC_MOUNTPOINT_GROUP);
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->geometry().contains(label->geometry())) << id;
        }
        // The list's items are not cut in height, and a mountpoint fits its width.
        const QFontMetrics fm(list->font());
        EXPECT_LE(fm.horizontalAdvance(QStringLiteral("RTCM_31_NAD83(2011)")),
                  list->viewport()->width());

        ASSERT_TRUE(SaveScreenshot(dlg, path));
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 2000);
    });
    EXPECT_TRUE(dlg.Ended());
}

} // namespace

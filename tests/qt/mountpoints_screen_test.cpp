// The mountpoint chooser on screen over real casters' tables, photographed offscreen: the
// columns, whole rows, the details of the highlighted row, nearest first and the filter.
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <fstream>
#include <sstream>

#include "caster/ConnectDialog.h"
#include "caster/PositionFile.h"
#include "caster/SourceTable.h"
#include "session/DeviceSession.h"
#include "support/TempDir.h"
#include "tests/qt/SampleDialogs.h"

namespace {

class QtMountpoints : public QtTest {};

// Reads the whole file in binary mode. A missing file yields an empty string, which AddTable
// asserts against.
std::string TestTable(const std::string& name)
{
    std::ifstream in(std::string(TELV_TESTDATA) + "/sourcetables/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Appends the records of a real table to the session's, as one listing would hold them.
void AddTable(DeviceSession& s, const std::string& name)
{
    const std::string table = TestTable(name);
    ASSERT_FALSE(table.empty()) << name;
    std::vector<SourceEntry> entries;
    int count = 0;
    // The parser writes the records into entries and their number into count. Only entries is used
    // afterwards.
    SourceTableParser parser(entries, count);
    parser.Feed(reinterpret_cast<const uint8_t*>(table.data()), table.size());
    s.m_Source.insert(s.m_Source.end(), entries.begin(), entries.end());
    // The count is resynced to the vector after each append, so two tables accumulate: 13 from
    // MnCORS plus 4 from SAPOS gives 17.
    s.m_SourceCount = int(s.m_Source.size());
}

// Rows the list shows at all are shown whole: none is cut at the bottom.
void ExpectWholeRows(QTreeWidget* list)
{
    // Rows that do not touch the viewport are skipped. Every row that does touch it must lie
    // wholly inside, and at least one row must be on screen.
    const QRect view = list->viewport()->rect();
    int shown = 0;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QRect r = list->visualItemRect(list->topLevelItem(i));
        if (!r.intersects(view)) continue;
        ++shown;
        EXPECT_TRUE(view.contains(r)) << "row " << i << " is cut: " << r.y() << "+" << r.height()
                                      << " in " << view.height();
    }
    EXPECT_GT(shown, 0);
}

QString Cell(QTreeWidget* list, int row, int column)
{
    // A missing row gives an empty string, so a wrong row count fails a comparison instead of
    // dereferencing null.
    QTreeWidgetItem* item = list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

// Every cell of the rows shown fits its column.
void ExpectCellsFit(QTreeWidget* list)
{
    // Checks every row, whether or not it is scrolled into view.
    const QFontMetrics fm(list->font());
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        for (int c = 0; c < list->columnCount(); ++c) {
            // A cell keeps a few pixels of margin on either side.
            EXPECT_LE(fm.horizontalAdvance(Cell(list, i, c)) + 8, list->columnWidth(c))
                << Cell(list, i, c).toStdString();
        }
}

TEST_F(QtMountpoints, ChooserShowsColumnsWholeRowsAndTheSelectedMountpoint)
{
    DeviceSession s;
    AddTable(s, "07-mncors-trimble-pivot-cmr.txt");
    // The MnCORS table holds 13 records.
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

        auto* list = ControlOf<QTreeWidget>(window, IDC_MOUNTPOINT_LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->topLevelItemCount(), 13);
        EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 3);
        const QStringList headers = {"Mountpoint", "Format", "km", "Network", "NMEA"};
        ASSERT_EQ(list->columnCount(), int(headers.size()));
        for (int c = 0; c < list->columnCount(); ++c)
            EXPECT_EQ(list->headerItem()->text(c), headers[c]);
        EXPECT_EQ(Cell(list, 3, 0), QStringLiteral("CMR_Plus_NAD83(1996)"));
        // A caster that sends position 0,0 gets an en dash instead of a distance.
        EXPECT_EQ(Cell(list, 3, 2), QStringLiteral("\u2013")) << "MnCORS sends 0,0: no distance";
        EXPECT_EQ(Cell(list, 3, 4), QStringLiteral("yes"));
        ExpectWholeRows(list);
        ExpectCellsFit(list);
        // Thirteen mountpoints are more than the list shows at once: its scroll bar is up
        // and reaches the last one, whole.
        QScrollBar* bar = list->verticalScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->isVisible());
        const QRect view = list->viewport()->rect();
        EXPECT_FALSE(view.contains(list->visualItemRect(list->topLevelItem(12))));
        // The scroll position is saved, the list scrolled to the bottom to bring row 12 fully into
        // view, and the position then restored so the screenshot shows the highlighted row.
        const int shown = bar->value();
        bar->setValue(bar->maximum());
        EXPECT_TRUE(view.contains(list->visualItemRect(list->topLevelItem(12))));
        ExpectWholeRows(list);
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
                                  "Format: CMR+", "Solution: VRS", "Systems: GPS+GLO",
                                  "Messages: Obs(1),Info(10),PrsInfo(11)", "Bitrate: 0",
                                  "Country: USA"};
        int k = 0;
        for (int id : {IDC_MOUNTPOINT_NAME, IDC_MOUNTPOINT_AUTH, IDC_MOUNTPOINT_FORMAT,
                       IDC_MOUNTPOINT_SOLUTION, IDC_MOUNTPOINT_SYSTEMS, IDC_MOUNTPOINT_MESSAGES,
                       IDC_MOUNTPOINT_BITRATE, IDC_MOUNTPOINT_COUNTRY}) {
            auto* label = ControlOf<QLabel>(window, id);
            ASSERT_NE(label, nullptr) << id;
            EXPECT_EQ(label->text().toStdString(), expected[k++]);
            // The whole line shows inside its label, and the label inside its frame.
            const QFontMetrics fm(label->font());
            EXPECT_LE(fm.horizontalAdvance(label->text()), label->width()) << id;
            // k has already been incremented, so labels 1 to 4 (name, authorization, format,
            // solution) must sit in IDC_MOUNTPOINT_GROUP and labels 5 to 8 in
            // IDC_MOUNTPOINT_DETAILS.
            QWidget* group = ControlOf(window, k <= 4 ? IDC_MOUNTPOINT_GROUP : IDC_MOUNTPOINT_DETAILS);
            ASSERT_NE(group, nullptr);
            EXPECT_TRUE(group->geometry().contains(label->geometry())) << id;
        }

        ASSERT_TRUE(SaveScreenshot(dlg, path));
        const QImage shot(QString::fromStdString(path));
        ASSERT_FALSE(shot.isNull());
        // Requiring more than 2000 bytes rejects a nearly empty image.
        EXPECT_GT(QFileInfo(QString::fromStdString(path)).size(), 2000);
    });
    EXPECT_TRUE(dlg.Ended());
}

// Two real casters' records in one list: SAPOS's with their position, MnCORS's at 0,0. The
// surveyor, in Potsdam, types the position once and asks for the nearest first.
TEST_F(QtMountpoints, NearestFirstWithDistancesFromMyPosition)
{
    TempDir dir;
    DeviceSession s;
    // The position stored by Set goes under this temporary program directory, which LoadMyPosition
    // reads back at the end.
    s.m_ProgramDir = dir.path();
    AddTable(s, "07-mncors-trimble-pivot-cmr.txt");
    AddTable(s, "06-gpsd-sapos-adv-v1-headers.txt");
    ASSERT_EQ(s.m_SourceCount, 17);

    cConnectDialog dlg(&s, nullptr);
    const std::string path = ScreenshotPath("mountpoints-nearest");
    QFile::remove(QString::fromStdString(path));
    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* list = ControlOf<QTreeWidget>(window, IDC_MOUNTPOINT_LIST);
        auto* lat = ControlOf<QLineEdit>(window, IDC_MY_LATITUDE);
        auto* lon = ControlOf<QLineEdit>(window, IDC_MY_LONGITUDE);
        ASSERT_TRUE(list && lat && lon);
        lat->setFocus();
        TypeInto(lat, QStringLiteral("52.39"));
        TypeInto(lon, QStringLiteral("13.06"));
        // Set takes the typed latitude and longitude first, and Nearest then sorts by distance
        // from them.
        Click(ControlOf(window, IDC_MY_POSITION_SET));
        Click(ControlOf(window, IDC_MOUNTPOINT_NEAREST));
        // Waits until the first row shows 19.1 km, which is the point where the sort has been
        // applied.
        ASSERT_TRUE(WaitFor([&] { return Cell(list, 0, 2) == QStringLiteral("19.1"); }))
            << Cell(list, 0, 2).toStdString();
        const QStringList nearest = {"VRS_3_2G", "MAC_3_2G", "FKP_3_2G", "EPS"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(Cell(list, i, 0), nearest[i]);
            EXPECT_EQ(Cell(list, i, 2), QStringLiteral("19.1"));
        }
        // Rows 4 to 16 are the 13 MnCORS records at 0,0. Having no distance, they come after the
        // four SAPOS rows.
        for (int i = 4; i < 17; ++i) EXPECT_EQ(Cell(list, i, 2), QStringLiteral("\u2013")) << i;
        EXPECT_EQ(list->header()->sortIndicatorSection(), int(kColDistance));
        EXPECT_EQ(list->header()->sortIndicatorOrder(), Qt::AscendingOrder);
        // After the sort the first row is current, and the details follow it.
        EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
        EXPECT_TRUE(WaitFor([&] {
            auto* l = ControlOf<QLabel>(window, IDC_MOUNTPOINT_NAME);
            return l && l->text() == QStringLiteral("Name: SAPOS_VRS_3");
        }));
        EXPECT_EQ(ControlOf<QLabel>(window, IDC_DISTANCE_NOTE)->text().toStdString(),
                  ChooserMsg::kFromMine);
        ExpectWholeRows(list);
        ExpectCellsFit(list);
        // A click on the Mountpoint header sorts by name, and the header shows it.
        QHeaderView* header = list->header();
        // The point is 10 pixels into the Mountpoint section, at mid-height, in the header's
        // viewport coordinates.
        const int x = header->sectionViewportPosition(kColMountpoint) + 10;
        Click(header->viewport(), QPoint(x, header->height() / 2), QPoint(x, header->height() / 2));
        EXPECT_TRUE(WaitFor([&] { return Cell(list, 0, 0) == QStringLiteral("AGCMRP"); }));
        EXPECT_EQ(header->sortIndicatorSection(), int(kColMountpoint));
        // Nearest again brings back the distance order after the name sort.
        Click(ControlOf(window, IDC_MOUNTPOINT_NEAREST));
        EXPECT_TRUE(WaitFor([&] { return Cell(list, 0, 0) == QStringLiteral("VRS_3_2G"); }));
        ASSERT_TRUE(SaveScreenshot(dlg, path));
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    });
    EXPECT_TRUE(LoadMyPosition(dir.path()).has_value());
}

TEST_F(QtMountpoints, FilteredAsTyped)
{
    DeviceSession s;
    AddTable(s, "07-mncors-trimble-pivot-cmr.txt");
    AddTable(s, "06-gpsd-sapos-adv-v1-headers.txt");
    cConnectDialog dlg(&s, nullptr);
    const std::string path = ScreenshotPath("mountpoints-filtered");
    QFile::remove(QString::fromStdString(path));
    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* list = ControlOf<QTreeWidget>(window, IDC_MOUNTPOINT_LIST);
        auto* filter = ControlOf<QLineEdit>(window, IDC_MOUNTPOINT_FILTER);
        ASSERT_TRUE(list && filter);
        filter->setFocus();
        // The realisation the surveyor's coordinates are in.
        TypeInto(filter, QStringLiteral("nad83(2011)"));
        // The lowercase text matches mountpoints ending in "NAD83(2011)", so the filter ignores
        // case. Five records match.
        EXPECT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 5; }))
            << list->topLevelItemCount();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_TRUE(Cell(list, i, 0).endsWith(QStringLiteral("NAD83(2011)"))) << i;
        EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
        ExpectWholeRows(list);
        ASSERT_TRUE(SaveScreenshot(dlg, path));
        EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
        // Nothing matches: the list is empty and Connect has nothing to act on.
        TypeInto(filter, QStringLiteral("x"));
        EXPECT_TRUE(WaitFor([&] { return list->topLevelItemCount() == 0; }));
        // With the list empty, Connect leaves the chooser open.
        Click(ControlOf(window, IDOK));
        EXPECT_FALSE(dlg.Ended());
    });
}

} // namespace

// What "the selected entry" is on screen: the highlighted row, never a row that is only
// Qt's current one (the focus frame after activation, a row Ctrl-clicked off).
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <set>

#include "caster/CasterDialogs.h"
#include "caster/ConnectDialog.h"
#include "caster/ScriptedModem.h"
#include "tests/qt/SampleDialogs.h"

namespace
{

// While it lives, answers every message box with No (OK when there is no No) and cancels the
// modal runs of the given templates, keeping what each was.
class Intruders
{
  public:
    // Each object owns one timer that fires every 5 ms on the GUI event loop. Sweep therefore runs
    // only while a modal run or a wait keeps that loop turning.
    explicit Intruders(std::set<int> cancel) : cancel_(std::move(cancel)), timer_(new QTimer(qApp))
    {
        QObject::connect(timer_, &QTimer::timeout, [this] { Sweep(); });
        timer_->start(5);
    }
    // The timer is deleted before the object goes. Its timeout lambda captures this, so a tick
    // after destruction would call Sweep on a dead object.
    ~Intruders() { delete timer_; }
    // Copying is forbidden because each copy would delete the same timer and share the captured
    // this.
    Intruders(const Intruders&) = delete;
    Intruders& operator=(const Intruders&) = delete;

    // What showed up since the last call.
    std::vector<std::string> Take() { return std::exchange(seen_, {}); }

  private:
    // Walks the visible top-level windows on each tick. A message box is logged as "box: <text>"
    // and answered No, or Ok when there is no No button; a box with neither button is logged but
    // left open. A dialog is logged as "dialog <id>" and ended with IDCANCEL only when its
    // template id is in cancel_. The Ended check stops a dialog that is still visible after
    // EndDialog from being logged and cancelled again on the next tick.
    void Sweep()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen_.push_back("box: " + box->text().toStdString());
                QAbstractButton* b = box->button(QMessageBox::No);
                if (!b) b = box->button(QMessageBox::Ok);
                if (b) b->click();
            } else if (auto* dw = dynamic_cast<DialogWidget*>(w)) {
                Dialog& d = dw->Model();
                if (!cancel_.count(d.Template().id) || d.Ended()) continue;
                seen_.push_back("dialog " + std::to_string(d.Template().id));
                d.EndDialog(IDCANCEL);
            }
        }
    }

    // These are the template ids to cancel; seen_ keeps entries in the order they turned up until
    // Take empties it.
    std::set<int> cancel_;
    QTimer* timer_;
    std::vector<std::string> seen_;
};

// Clicks the centre of the row's rectangle in viewport coordinates. The row must be scrolled into
// view for the click to reach it.
void ClickRow(QListWidget& list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QRect r = list.visualItemRect(list.item(row));
    Click(list.viewport(), r.center(), r.center(), mods);
}

// The tree variant addresses top-level items, since the chooser's rows are flat.
void ClickRow(QTreeWidget& list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QRect r = list.visualItemRect(list.topLevelItem(row));
    Click(list.viewport(), r.center(), r.center(), mods);
}

class QtSelection : public QtTest
{
};

TEST_F(QtSelection, CasterListEditAndDeleteActOnlyOnAHighlightedEntry)
{
    struct Pick {
        int row;
        Qt::KeyboardModifiers mods;
    };
    struct Case {
        const char* legend;
        std::vector<Pick> picks; // after the window has been activated
        int selected;
    };
    // In the third case the Ctrl-click removes row 1 from the selection while Qt keeps it as the
    // current row. The expected -1 shows that GetCurSel follows the highlight and not the current
    // row.
    const Case cases[] = {
        {"nothing picked in the activated window", {}, -1},
        {"entry 1 clicked", {{1, Qt::NoModifier}}, 1},
        {"entry 1 clicked, then Ctrl-clicked off", {{1, Qt::NoModifier}, {1, Qt::ControlModifier}},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CasterConfig cfg;
        for (const char* name : {"RTK Nord", "IBSS Vermessung", "EUREF-IP"}) {
            // The post-increment is also the index, so the three names fill slots 0, 1 and 2 and
            // the count ends at 3.
            CasterServer& s = cfg.m_Servers[size_t(cfg.m_ServerCount++)];
            s.m_Name = name;
            s.m_Address = "caster.example";
            s.m_Port = "2101";
            s.m_IsDevice = "0";
            s.m_Version = "1";
        }
        QTemporaryDir dir;
        cCasterListDialog dlg(&cfg, dir.path().toStdString());
        std::vector<std::string> onDelete, onEdit;
        RunWith(Qt(), dlg, [&](QDialog& window) {
            auto* list = ControlOf<QListWidget>(window, IDC_CL_SERVERS);
            ASSERT_NE(list, nullptr);
            window.activateWindow();
            // As on a desktop: activation gives the list the focus, which makes a row current.
            ASSERT_TRUE(WaitFor([&] { return list->hasFocus(); }));
            for (const Pick& p : c.picks)
                ClickRow(*list, p.row, p.mods);
            // The selection is empty exactly when no row is expected, matching what GetCurSel
            // reports on the next line.
            EXPECT_EQ(list->selectedItems().isEmpty(), c.selected < 0) << "what the user sees";
            EXPECT_EQ(dlg.GetCurSel(IDC_CL_SERVERS), c.selected);

            // The watcher is created only after the picks, so it catches just what Delete and Edit
            // open. No on the delete question keeps all three entries, and the editor with
            // template 165 is cancelled.
            Intruders watch({165});
            Click(ControlOf(window, IDC_CL_DELETE)); // a question is answered No
            onDelete = watch.Take();
            Click(ControlOf(window, IDC_CL_EDIT)); // an editor is cancelled
            onEdit = watch.Take();
            EXPECT_EQ(list->count(), 3);
        });
        using V = std::vector<std::string>;
        // With nothing highlighted, neither button opens anything, so both logs stay empty.
        EXPECT_EQ(onDelete, c.selected < 0 ? V{} : V{"box: Do you want to delete this server?"});
        EXPECT_EQ(onEdit, c.selected < 0 ? V{} : V{"dialog 165"});
        EXPECT_EQ(cfg.m_ServerCount, 3);
    }
}

TEST_F(QtSelection, ChooserRowCtrlClickedOffLeavesNothingToConnect)
{
    VirtualClock clock;
    MemoryPort port{clock};
    ScriptedModem modem{port}; // silent: a Connect that is sent fails after its retries
    DeviceSession s;
    port.Open(1, 4);
    s.m_Link.port = &port;
    s.m_Link.clock = &clock;
    // The session is wired to the scripted port and the virtual clock and marked connected before
    // the chooser is built over it.
    s.m_Connected = 1;
    {
        CasterConfig& cfg = s.m_CasterConfig;
        CasterServer& e = cfg.m_Servers[0];
        e.m_Name = "Home caster";
        e.m_Address = "caster.example.net";
        e.m_Port = "2101";
        e.m_Version = "2";
        e.m_IsDevice = "0";
        cfg.m_ServerCount = 1;
        cfg.m_HasCurrent = 1;
        cfg.m_ServerIndex = "0";
        cfg.m_Auth = "no";
    }
    // Row order is MADRID, NETVRS, SEVILLA, so row 2 is SEVILLA and row 1 is NETVRS.
    for (const char* mp : {"MADRID", "NETVRS", "SEVILLA"}) {
        SourceEntry e;
        e.m_Mountpoint = mp;
        e.m_Identifier = mp;
        e.m_Format = "RTCM 3.0";
        e.m_Solution = "0";
        e.m_Authentication = "N";
        s.m_Source.push_back(e);
    }
    s.m_SourceCount = int(s.m_Source.size());

    cConnectDialog dlg(&s, nullptr);
    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* list = ControlOf<QTreeWidget>(window, IDC_MOUNTPOINT_LIST);
        QWidget* connect = ControlOf(window, IDOK);
        ASSERT_NE(list, nullptr);
        ASSERT_NE(connect, nullptr);
        // An empty set cancels no dialog, but any message box is still logged. The empty Take
        // below therefore shows that Connect raised no box either.
        Intruders watch({});

        ClickRow(*list, 2);
        EXPECT_EQ(dlg.GetCurSel(IDC_MOUNTPOINT_LIST), 2);
        EXPECT_EQ(dlg.GetText(IDC_MOUNTPOINT_NAME), "Name: SEVILLA");
        ClickRow(*list, 2, Qt::ControlModifier);
        EXPECT_TRUE(list->selectedItems().isEmpty()) << "the row shows unselected";
        EXPECT_EQ(dlg.GetCurSel(IDC_MOUNTPOINT_LIST), -1);
        // With no highlighted row, Connect sends nothing to the modem and the chooser stays open.
        Click(connect);
        EXPECT_TRUE(modem.Lines().empty());
        EXPECT_TRUE(watch.Take().empty());
        EXPECT_FALSE(dlg.Ended());

        // A row highlighted again is what Connect sends.
        ClickRow(*list, 1);
        Click(connect);
        EXPECT_TRUE(WaitFor([&] { return !modem.Lines().empty(); }));
        const std::vector<std::string> lines = modem.Lines();
        ASSERT_FALSE(lines.empty());
        // The first line the modem gets carries the caster's address:port/mountpoint, here for row
        // 1.
        EXPECT_NE(lines[0].find("caster.example.net:2101/NETVRS"), std::string::npos) << lines[0];
    });
}

TEST_F(QtSelection, TextTypedIntoAComboLeavesNoItemSelected)
{
    Dialog dlg(SampleTemplate(9301));
    for (const char* com : {"COM1", "COM3", "COM12"})
        dlg.AddItem(sComboEdit, com);
    // The selection is set before the run, so the combo opens showing COM3.
    dlg.SetCurSel(sComboEdit, 1);
    std::vector<int> selChanges;
    // Logs GetCurSel on each SelChange. The single 0 expected at the end shows that typing raised
    // no SelChange and only the Down key did.
    dlg.On(sComboEdit, ControlEvent::SelChange,
           [&] { selChanges.push_back(dlg.GetCurSel(sComboEdit)); });
    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* combo = ControlOf<QComboBox>(window, sComboEdit);
        ASSERT_NE(combo, nullptr);
        ASSERT_EQ(combo->currentText(), QStringLiteral("COM3"));
        combo->lineEdit()->setFocus();
        // Moving the cursor to the end without selecting makes the typed x append, giving "COM3x"
        // with the cursor at 5.
        combo->lineEdit()->end(false);
        TypeInto(combo->lineEdit(), QStringLiteral("x"));
        EXPECT_EQ(dlg.GetCurSel(sComboEdit), -1);
        EXPECT_EQ(dlg.GetText(sComboEdit), "COM3x");
        EXPECT_EQ(combo->currentIndex(), -1);
        EXPECT_EQ(combo->lineEdit()->text(), QStringLiteral("COM3x")) << "the typed text stays";
        EXPECT_EQ(combo->lineEdit()->cursorPosition(), 5);
        // Picking from the list selects again.
        SendKey(combo, Qt::Key_Down);
        // Down from no selected item lands on index 0.
        EXPECT_EQ(dlg.GetCurSel(sComboEdit), 0);
        EXPECT_EQ(dlg.GetText(sComboEdit), "COM1");
    });
    EXPECT_EQ(selChanges, std::vector<int>{0});
}

} // namespace

// Widgets built from a template, model changes reaching them from any thread, and user
// input reaching the model and its handlers.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>
#include <map>
#include <thread>

#include "tests/qt/SampleDialogs.h"
#include "ui/qt/ControlWidgets.h"

namespace
{

// Tests the Qt backend that turns a DialogTemplate into a QDialog of widgets and keeps those
// widgets in step with the Dialog model. One test checks each control's class, visibility, enabled
// state and pixel geometry against its dialog-unit rect. Others push model changes from worker
// threads and expect them to appear without firing the model's handlers, end a run from a thread,
// and drive real input to check that the model already holds the new value when a handler runs.
// The last tests feed repeated ids and broken templates and values. Each test takes its own
// SampleTemplate id.
class QtControls : public QtTest
{
};

TEST_F(QtControls, BuildsEveryKindAtItsTemplatePlace)
{
    const DialogTemplate tmpl = SampleTemplate(9101);
    Dialog dlg(tmpl);
    RunWith(Qt(), dlg, [&](QDialog& window) {
        auto* dw = dynamic_cast<DialogWidget*>(&window);
        ASSERT_NE(dw, nullptr);
        const BaseUnits bu = dw->Units();
        // The window is the template's 209x165 dialog units converted with the window's base
        // units, the same conversion used for the controls below.
        EXPECT_EQ(window.size(), QSize(DuToPxX(209, bu), DuToPxY(165, bu)));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the window must not resize";
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Sample"));
        // Without minimizeBox set, the template gives a close box only; the next test sets the
        // flag.
        EXPECT_FALSE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);

        struct Row {
            int id;
            const char* qtClass;
            bool visible, enabled;
        };
        // Expected Qt class, visibility and enabled state per id: the hidden label and the OK and
        // Cancel buttons are not shown, and sLater starts disabled.
        const Row rows[] = {
            {sGroup, "QGroupBox", true, true},     {sComLabel, "QLabel", true, true},
            {sComboList, "QComboBox", true, true}, {sConnect, "QPushButton", true, true},
            {sAutoCheck, "QCheckBox", true, true}, {sFirmware, "QLabel", true, true},
            {sEdit, "QLineEdit", true, true},      {sPassword, "QLineEdit", true, true},
            {sReadOnly, "QLineEdit", true, true},  {sComboEdit, "QComboBox", true, true},
            {sList, "QListWidget", true, true},    {sProgress, "QProgressBar", true, true},
            {sLogo, "QWidget", true, true},        {sCasterIcon, "QWidget", true, true},
            {sHiddenLabel, "QLabel", false, true}, {sLater, "QPushButton", true, false},
            {IDOK, "QPushButton", false, true},    {IDCANCEL, "QPushButton", false, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            QWidget* w = dw->Control(r.id);
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->inherits(r.qtClass)) << w->metaObject()->className();
            EXPECT_EQ(w->isVisible(), r.visible);
            EXPECT_EQ(w->isEnabled(), r.enabled);
            // Looks the id up in the template to get its rect; if an id repeats, the last match
            // wins.
            const ControlTemplate* c = nullptr;
            for (const ControlTemplate& ct : tmpl.controls)
                if (ct.id == r.id) c = &ct;
            ASSERT_NE(c, nullptr);
            // Position and width must match the converted rect exactly; height is checked by kind
            // below, since combos and lists size themselves.
            const QRect want = DialogUnitsToPixels(QRect(c->x, c->y, c->w, c->h), bu);
            EXPECT_EQ(w->pos(), want.topLeft());
            EXPECT_EQ(w->width(), want.width());
            if (w->inherits("QComboBox")) {
                // The template height covers the dropped list; the field itself is shorter.
                EXPECT_LE(w->height(), want.height());
                EXPECT_GE(w->height(), w->fontMetrics().height());
            } else if (w->inherits("QAbstractItemView")) {
                // A list is cut down to whole rows: less than one row shorter.
                EXPECT_LE(w->height(), want.height());
                // Lower bound for a list: it may lose less than two font heights against the
                // template height.
                EXPECT_GT(w->height(), want.height() - 2 * w->fontMetrics().height());
            } else {
                EXPECT_EQ(w->height(), want.height());
            }
        }
        EXPECT_TRUE(dynamic_cast<ArtPicture*>(dw->Control(sLogo)));
        // The icon control is an ArtPicture holding the template's resource id 145.
        EXPECT_EQ(dynamic_cast<ArtPicture*>(dw->Control(sCasterIcon))->ResourceId(), 145);
        EXPECT_EQ(ControlOf<QLineEdit>(window, sPassword)->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(ControlOf<QLineEdit>(window, sReadOnly)->isReadOnly());
        EXPECT_EQ(ControlOf<QLineEdit>(window, sReadOnly)->text(), QStringLiteral("read only"));
        EXPECT_FALSE(ControlOf<QLineEdit>(window, sEdit)->isReadOnly());
        EXPECT_FALSE(ControlOf<QComboBox>(window, sComboList)->isEditable());
        EXPECT_TRUE(ControlOf<QComboBox>(window, sComboEdit)->isEditable());
        // Only the connect button is the default, which the modal tests rely on for Enter.
        EXPECT_TRUE(ControlOf<QPushButton>(window, sConnect)->isDefault());
        EXPECT_FALSE(ControlOf<QPushButton>(window, sLater)->isDefault());
        EXPECT_EQ(ControlOf<QGroupBox>(window, sGroup)->title(),
                  QStringLiteral("Current Configuration :"));
        EXPECT_TRUE(ControlOf<QLabel>(window, sFirmware)->alignment() & Qt::AlignHCenter);

        // White under everything: a blank corner and the inside of the group frame.
        const QImage shot = window.grab().toImage();
        const qreal dpr = shot.devicePixelRatio();
        // The points are logical pixels scaled by dpr, because grab() returns an image at device
        // resolution: one spot 3 px inside the bottom-right corner, one at (100,50) dialog units.
        for (QPoint p : {QPoint(window.width() - 3, window.height() - 3),
                         QPoint(DuToPxX(100, bu), DuToPxY(50, bu))})
            EXPECT_EQ(QColor(shot.pixel(p * dpr)), QColor(Qt::white)) << p.x() << "," << p.y();
    });
}

TEST_F(QtControls, MainWindowLooksGetAMinimizeBox)
{
    DialogTemplate tmpl = SampleTemplate(9102);
    // Setting minimizeBox adds the minimize hint; the close box stays.
    tmpl.minimizeBox = true;
    Dialog dlg(tmpl);
    RunWith(Qt(), dlg, [&](QDialog& window) {
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
    });
}

TEST_F(QtControls, ChangesFromAnotherThreadReachTheWidgetsWithoutFiringHandlers)
{
    Dialog dlg(SampleTemplate(9103));
    // Counts every handler call on the listed controls; it must still be zero after the run.
    std::atomic<int> handlerRuns{0};
    // Each listed control gets a handler for all three events, whether or not it could raise them,
    // so any echo of a model change is caught.
    for (int id : {sComLabel, sComboList, sConnect, sAutoCheck, sEdit, sComboEdit, sList})
        for (ControlEvent ev :
             {ControlEvent::Clicked, ControlEvent::SelChange, ControlEvent::EditChange})
            dlg.On(id, ev, [&] { ++handlerRuns; });

    RunWith(Qt(), dlg, [&](QDialog& window) {
        // All setters run on a worker that is joined before any check; widgets catch up through
        // the event loop afterwards, hence the polling below.
        std::thread worker([&] {
            // Many quick changes of one control: only the last must show.
            for (int i = 0; i <= 500; ++i)
                dlg.SetText(sComLabel, "step " + std::to_string(i));
            // The \r\n here must show as a single \n in the label, checked below.
            dlg.SetText(sFirmware, "FW v2.3\r\nsecond line");
            dlg.ShowControl(sHiddenLabel, true);
            dlg.ShowControl(sLogo, false);
            dlg.EnableControl(sLater, true);
            dlg.EnableControl(sEdit, false);
            dlg.SetCheck(sAutoCheck, true);
            // Non-ASCII text passed as UTF-8 bytes; compared with QString::fromUtf8 below.
            dlg.SetText(sEdit, "grüße");
            dlg.SetText(sConnect, "Disconnect");
            dlg.SetText(sGroup, "Status");
            for (const char* com : {"COM1 (/dev/ttyS0)", "COM3", "COM12"}) {
                dlg.AddItem(sComboList, com);
                dlg.AddItem(sComboEdit, com);
                dlg.AddItem(sList, com);
            }
            dlg.SetCurSel(sComboList, 2);
            dlg.SetCurSel(sComboEdit, 1);
            dlg.SetCurSel(sList, 0);
            dlg.SetRange(sProgress, 0, 40);
            dlg.SetPos(sProgress, 30);
            // The Rgb colour must end up as the label's active WindowText palette colour.
            dlg.SetTextColor(sComLabel, Rgb{0, 125, 0});
        });
        worker.join();

        auto* label = ControlOf<QLabel>(window, sComLabel);
        ASSERT_TRUE(WaitFor([&] { return label->text() == QStringLiteral("step 500"); }))
            << label->text().toStdString();
        // Waits for the progress bar too, since it is set late in the worker; the result is not
        // asserted here because exact checks follow.
        WaitFor([&] { return ControlOf<QProgressBar>(window, sProgress)->value() == 30; });

        EXPECT_EQ(ControlOf<QLabel>(window, sFirmware)->text(),
                  QStringLiteral("FW v2.3\nsecond line"));
        EXPECT_TRUE(ControlOf(window, sHiddenLabel)->isVisible());
        EXPECT_FALSE(ControlOf(window, sLogo)->isVisible());
        EXPECT_TRUE(ControlOf(window, sLater)->isEnabled());
        EXPECT_FALSE(ControlOf(window, sEdit)->isEnabled());
        EXPECT_TRUE(ControlOf<QCheckBox>(window, sAutoCheck)->isChecked());
        EXPECT_EQ(ControlOf<QLineEdit>(window, sEdit)->text(), QString::fromUtf8("grüße"));
        EXPECT_EQ(ControlOf<QPushButton>(window, sConnect)->text(), QStringLiteral("Disconnect"));
        EXPECT_EQ(ControlOf<QGroupBox>(window, sGroup)->title(), QStringLiteral("Status"));
        auto* combo = ControlOf<QComboBox>(window, sComboList);
        EXPECT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("COM1 (/dev/ttyS0)"));
        // Index 2 is the third item added, "COM12".
        EXPECT_EQ(combo->currentIndex(), 2);
        auto* comboEdit = ControlOf<QComboBox>(window, sComboEdit);
        EXPECT_EQ(comboEdit->currentIndex(), 1);
        // Selecting index 1 in the editable combo also puts "COM3" into its field.
        EXPECT_EQ(comboEdit->currentText(), QStringLiteral("COM3"));
        auto* list = ControlOf<QListWidget>(window, sList);
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentRow(), 0);
        auto* bar = ControlOf<QProgressBar>(window, sProgress);
        EXPECT_EQ(bar->maximum(), 40);
        EXPECT_EQ(bar->value(), 30);
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText),
                  QColor(0, 125, 0));

        // Emptying and clearing come through as well.
        std::thread([&] {
            dlg.ResetContent(sComboList);
            dlg.SetCurSel(sList, -1);
            dlg.SetPos(sProgress, 99); // beyond the range: the bar shows it full
            // New items and a typed-in value at once: the value shows in the field.
            dlg.ResetContent(sComboEdit);
            dlg.AddItem(sComboEdit, "NTRIP 1.0");
            dlg.AddItem(sComboEdit, "NTRIP 2.0");
            dlg.SetText(sComboEdit, "IBSS");
        }).join();
        ASSERT_TRUE(WaitFor([&] { return combo->count() == 0; }));
        // 99 lies past the 0..40 range set earlier, so the bar settles at 40.
        WaitFor([&] { return list->currentRow() == -1 && bar->value() == 40; });
        EXPECT_EQ(list->currentRow(), -1);
        EXPECT_EQ(bar->value(), 40);
        EXPECT_EQ(comboEdit->count(), 2);
        // SetText after the new items wins: the field shows IBSS while the combo holds the two
        // added items.
        EXPECT_EQ(comboEdit->currentText(), QStringLiteral("IBSS"));
    });
    // Read after the run, so every queued update applied during it has been counted.
    EXPECT_EQ(handlerRuns.load(), 0) << "model changes must not look like user input";
}

TEST_F(QtControls, EndDialogFromAnotherThreadEndsTheRun)
{
    Dialog dlg(SampleTemplate(9104));
    std::thread worker;
    const int result = RunWith(Qt(), dlg, [&](QDialog& window) {
        // The worker is created inside the callback but joined only after RunWith returns.
        worker = std::thread([&] { dlg.EndDialog(42); });
        EXPECT_TRUE(WaitFor([&] { return !window.isVisible(); }));
    });
    worker.join();
    // RunWith returns the value passed to EndDialog.
    EXPECT_EQ(result, 42);
    EXPECT_EQ(Qt().WindowOf(dlg), nullptr) << "the window is gone after the run";
}

TEST_F(QtControls, UserInputUpdatesTheModelBeforeItsHandlerRuns)
{
    Dialog dlg(SampleTemplate(9105));
    for (const char* com : {"COM1", "COM3", "COM12"}) {
        dlg.AddItem(sComboList, com);
        dlg.AddItem(sComboEdit, com);
        dlg.AddItem(sList, com);
    }
    dlg.SetCurSel(sComboList, 0);
    // What each handler saw of the model when it ran.
    std::map<std::pair<int, ControlEvent>, std::vector<std::string>> seen;
    const auto record = [&](int id, ControlEvent ev) {
        // id and ev are captured by value because each handler outlives the record call; dlg and
        // seen are captured by reference.
        dlg.On(id, ev, [&, id, ev] {
            std::string s;
            // Edit handlers record the text, selection handlers record "index:text", and click
            // handlers record whether the check is set.
            if (ev == ControlEvent::EditChange) s = dlg.GetText(id);
            if (ev == ControlEvent::SelChange)
                s = std::to_string(dlg.GetCurSel(id)) + ":" + dlg.GetText(id);
            if (ev == ControlEvent::Clicked) s = dlg.GetCheck(id) ? "checked" : "clicked";
            seen[{id, ev}].push_back(s);
        });
    };
    record(sEdit, ControlEvent::EditChange);
    record(sComboEdit, ControlEvent::EditChange);
    record(sComboList, ControlEvent::SelChange);
    record(sComboEdit, ControlEvent::SelChange);
    record(sList, ControlEvent::SelChange);
    record(sAutoCheck, ControlEvent::Clicked);
    record(sConnect, ControlEvent::Clicked);
    record(sFirmware, ControlEvent::Clicked);
    record(sCasterIcon, ControlEvent::Clicked);
    record(sLater, ControlEvent::Clicked);

    RunWith(Qt(), dlg, [&](QDialog& window) {
        // Typing "ab" fires EditChange once per character, so the handler sees "a" and then "ab";
        // this shows the model is updated before each call.
        TypeInto(ControlOf(window, sEdit), QStringLiteral("ab"));
        TypeInto(ControlOf<QComboBox>(window, sComboEdit)->lineEdit(), QStringLiteral("x"));
        // Down moves the list combo from index 0, selected above, to 1; its GetText reads empty,
        // hence the recorded "1:".
        SendKey(ControlOf(window, sComboList), Qt::Key_Down);
        SendKey(ControlOf(window, sComboEdit), Qt::Key_Down); // selects the first item
        auto* list = ControlOf<QListWidget>(window, sList);
        // Press and release both at the centre of the third row.
        Click(list->viewport(), list->visualItemRect(list->item(2)).center(),
              list->visualItemRect(list->item(2)).center());
        ControlOf<QCheckBox>(window, sAutoCheck)->click();
        ControlOf<QPushButton>(window, sConnect)->click();
        Click(ControlOf(window, sFirmware));
        QWidget* icon = ControlOf(window, sCasterIcon);
        Click(icon);
        // Pressed inside and released outside is no click, as on Windows.
        Click(icon, icon->rect().center(), icon->rect().bottomRight() + QPoint(5, 5));
        Click(ControlOf(window, sLater)); // disabled: nothing
        // Flush makes the queued disable reach the widget before the next click, so that click is
        // dropped.
        dlg.EnableControl(sFirmware, false);
        Qt().Flush(dlg);
        Click(ControlOf(window, sFirmware)); // disabled now: nothing
    });

    using V = std::vector<std::string>;
    EXPECT_EQ((seen[{sEdit, ControlEvent::EditChange}]), (V{"a", "ab"}));
    EXPECT_EQ(dlg.GetText(sEdit), "ab");
    EXPECT_EQ((seen[{sComboEdit, ControlEvent::EditChange}]), V{"x"});
    EXPECT_EQ((seen[{sComboList, ControlEvent::SelChange}]), V{"1:"});
    EXPECT_EQ(dlg.GetCurSel(sComboList), 1);
    // Choosing in a combo with an edit field puts the item into the field and the model.
    EXPECT_EQ((seen[{sComboEdit, ControlEvent::SelChange}]), V{"0:COM1"});
    EXPECT_EQ((seen[{sList, ControlEvent::SelChange}]), V{"2:"});
    EXPECT_EQ(dlg.GetCurSel(sList), 2);
    EXPECT_EQ((seen[{sAutoCheck, ControlEvent::Clicked}]), V{"checked"});
    EXPECT_TRUE(dlg.GetCheck(sAutoCheck));
    EXPECT_EQ((seen[{sConnect, ControlEvent::Clicked}]), V{"clicked"});
    EXPECT_EQ((seen[{sFirmware, ControlEvent::Clicked}]), V{"clicked"});
    // One icon click only: the press released outside its rect did not count.
    EXPECT_EQ((seen[{sCasterIcon, ControlEvent::Clicked}]), V{"clicked"});
    EXPECT_TRUE((seen[{sLater, ControlEvent::Clicked}]).empty());
}

TEST_F(QtControls, RepeatedIdsKeepTheirTemplateTexts)
{
    DialogTemplate tmpl;
    tmpl.id = 9106;
    // All three labels share id -1, so an id lookup cannot tell them apart; each must still keep
    // its own text, and the kHidden one stays hidden.
    tmpl.controls = {{-1, ControlKind::Label, 10, 10, 60, 8, "Name :"},
                     {-1, ControlKind::Label, 10, 30, 60, 8, "Port :"},
                     {-1, ControlKind::Label, 10, 50, 60, 8, "hidden", kHidden}};
    Dialog dlg(tmpl);
    RunWith(Qt(), dlg, [&](QDialog& window) {
        std::vector<QString> shown;
        for (QLabel* l : window.findChildren<QLabel*>())
            if (l->isVisible()) shown.push_back(l->text());
        // Sorted because the order of findChildren is not relied on.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown,
                  (std::vector<QString>{QStringLiteral("Name :"), QStringLiteral("Port :")}));
    });
}

} // namespace

namespace
{

TEST_F(QtControls, OddTemplatesAndValuesAreShownWithoutHarm)
{
    DialogTemplate tmpl;
    tmpl.id = 9107;
    // A title containing raw non-ASCII bytes.
    tmpl.title = "bad \xff\xfe title";
    tmpl.width = -5;
    tmpl.height = 1 << 30;
    tmpl.pointSize = 0;
    tmpl.iconId = 99999; // no such artwork
    // Negative, zero and huge sizes, a notify icon with unknown artwork and a zero-height combo;
    // building and showing them must succeed, and the checks below must hold.
    tmpl.controls = {
        {1, ControlKind::Label, -10, -10, -20, -8, "neg\xc3"},
        {2, ControlKind::Picture, 10, 10, 0, 0, "", 0, 0},
        {3, ControlKind::Icon, 10, 10, 25, 15, "", kNotify, 424242},
        {4, ControlKind::Progress, 0, 0, 1 << 30, 1 << 30, ""},
        {5, ControlKind::ComboList, 10, 10, 50, 0, ""},
        {6, ControlKind::ListBox, 10, 10, 50, 50, ""},
    };
    Dialog dlg(tmpl);
    RunWith(Qt(), dlg, [&](QDialog& window) {
        std::thread([&] {
            // A reversed range followed by a negative position; the bar must end at whatever
            // minimum it settles on.
            dlg.SetRange(4, 100, 0); // reversed
            dlg.SetPos(4, -7);
            // Selecting index 3 in an empty combo leaves it with no selection, -1.
            dlg.SetCurSel(5, 3); // no items: no selection
            // An id that is not in the template; nothing below depends on it.
            dlg.SetText(42, "no such control");
            dlg.AddItem(6, std::string("\xe2\x82", 2)); // cut UTF-8
            dlg.SetCurSel(6, 0);
        }).join();
        // The cut byte sequence still becomes a single row, which index 0 then selects.
        WaitFor([&] { return ControlOf<QListWidget>(window, 6)->count() == 1; });
        EXPECT_EQ(ControlOf<QListWidget>(window, 6)->currentRow(), 0);
        EXPECT_EQ(ControlOf<QComboBox>(window, 5)->currentIndex(), -1);
        const QProgressBar* bar = ControlOf<QProgressBar>(window, 4);
        EXPECT_EQ(bar->value(), bar->minimum());
        Click(ControlOf(window, 3)); // art missing: still clickable, nothing drawn
        EXPECT_FALSE(ControlOf<ArtPicture>(window, 3)->HasPicture());
        // SaveScreenshot reports an unwritable path by returning false.
        EXPECT_FALSE(SaveScreenshot(dlg, "/proc/no/such/dir/x.png"));
    });
}

} // namespace

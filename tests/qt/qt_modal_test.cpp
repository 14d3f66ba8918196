// Modal runs: keys and the close box, nested dialogs, message boxes from any thread, the
// wait cursor and screenshots.
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "tests/qt/SampleDialogs.h"

namespace
{

// Tests modal runs of Dialog under the Qt backend. Keys and the close box may end a run only
// through the model, via OnCancel and EndDialog. A nested dialog runs over its shown parent, and
// EndDialog from OnInitDialog ends the run before the window shows. ShowMessage is checked from
// the GUI thread and from workers, including after the run is over and while DismissThreadBoxes is
// on. Further tests cover stacked wait cursors and the normal pointer over a box, reading Shift
// from a worker, and SaveScreenshot applying queued changes first.
class QtModal : public QtTest
{
};

// Escape handled by the dialog itself; it ends only when told to.
class StubbornDialog : public Dialog
{
  public:
    using Dialog::Dialog;
    // Only counts, and never calls EndDialog, so Escape and the close box leave the run going.
    void OnCancel() override { ++cancels; }
    int cancels = 0;
};

TEST_F(QtModal, EnterEscapeAndTheCloseBoxGoThroughTheModel)
{
    struct Case {
        const char* legend;
        std::function<void(QDialog&)> act;
        int expected; // DoModal result
    };
    // Each case gets a fresh dialog; sConnect ends the run with 100 and sLater with 101, so the
    // result shows which button Enter pressed.
    const Case cases[] = {
        {"Enter without a focused button presses the default button",
         [](QDialog& w) { SendKey(&w, Qt::Key_Return); }, 100},
        {"keypad Enter too", [](QDialog& w) { SendKey(&w, Qt::Key_Enter, {}, Qt::KeypadModifier); },
         100},
        {"Enter on a focused button presses that one",
         [](QDialog& w) {
             QWidget* ok = ControlOf(w, sLater);
             // sLater starts disabled in the sample template, so it is enabled before it takes
             // focus.
             ok->setEnabled(true);
             ok->setFocus();
             SendKey(ok, Qt::Key_Return);
         },
         101},
        {"Escape ends through OnCancel", [](QDialog& w) { SendKey(&w, Qt::Key_Escape); }, IDCANCEL},
        {"the close box ends through OnCancel", [](QDialog& w) { w.close(); }, IDCANCEL},
    };
    int templateId = 9201;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Dialog dlg(SampleTemplate(templateId++));
        dlg.On(sConnect, ControlEvent::Clicked, [&] { dlg.EndDialog(100); });
        dlg.On(sLater, ControlEvent::Clicked, [&] { dlg.EndDialog(101); });
        EXPECT_EQ(RunWith(Qt(), dlg,
                          [&](QDialog& w) {
                              c.act(w);
                              EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }));
                          }),
                  c.expected);
    }
}

TEST_F(QtModal, TheWindowStaysWhileTheModelDoesNotEndIt)
{
    StubbornDialog dlg(SampleTemplate(9210));
    RunWith(Qt(), dlg, [&](QDialog& w) {
        // Close and then Escape both reach OnCancel, giving 2 cancels, and the window stays
        // because nothing ended the run.
        w.close();
        SendKey(&w, Qt::Key_Escape);
        // Runs pending events so that any queued close would have happened before the checks.
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(dlg.cancels, 2);
        EXPECT_FALSE(dlg.Ended());
    });
}

TEST_F(QtModal, NestedDialogRunsOverItsParentAndReturnsToIt)
{
    DialogTemplate outerTmpl = SampleTemplate(9220);
    Dialog outer(outerTmpl);
    Dialog inner(SampleTemplate(9221), &outer);
    int innerResult = 0;
    bool outerVisibleDuringInner = false;
    QDialog* innerParent = nullptr;
    // The handler runs inner modally from inside outer's click, then ends outer with inner's
    // result plus 1000; Escape in inner gives IDCANCEL, so the run returns 1000 + IDCANCEL.
    outer.On(sConnect, ControlEvent::Clicked, [&] {
        innerResult = inner.DoModal();
        outer.EndDialog(innerResult + 1000);
    });
    // Called once inner's window shows: it records that window's parent and whether outer is still
    // visible, then presses Escape.
    Qt().WhenShown(9221, [&](Dialog& d) {
        QDialog* w = Qt().WindowOf(d);
        innerParent = qobject_cast<QDialog*>(w->parentWidget());
        outerVisibleDuringInner = Qt().WindowOf(outer) && Qt().WindowOf(outer)->isVisible();
        SendKey(w, Qt::Key_Escape);
    });
    ModalWatchdog dogInner(inner);
    const int result = RunWith(Qt(), outer, [&](QDialog& w) {
        ControlOf<QPushButton>(w, sConnect)->click();
        EXPECT_TRUE(WaitFor([&] { return outer.Ended(); }));
    });
    EXPECT_EQ(innerResult, IDCANCEL);
    EXPECT_EQ(result, 1000 + IDCANCEL);
    EXPECT_TRUE(outerVisibleDuringInner);
    EXPECT_NE(innerParent, nullptr);
}

// Ends itself before it is ever shown.
class EndsAtOnce : public Dialog
{
  public:
    using Dialog::Dialog;
    // Records whether the window exists and whether it is visible at init time, then ends at once;
    // shown starts true so the check has to clear it.
    void OnInitDialog() override
    {
        shown = DialogWindow(*this) && DialogWindow(*this)->isVisible();
        hadWindow = DialogWindow(*this) != nullptr;
        EndDialog(7);
    }
    bool shown = true;
    bool hadWindow = false;
};

TEST_F(QtModal, EndDialogDuringInitEndsTheRunBeforeItShows)
{
    EndsAtOnce dlg(SampleTemplate(9230));
    ModalWatchdog dog(dlg);
    // DoModal returns the EndDialog value without the window ever showing.
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_TRUE(dlg.hadWindow) << "controls exist when OnInitDialog runs";
    EXPECT_FALSE(dlg.shown) << "OnInitDialog runs before the window shows";
}

TEST_F(QtModal, MessageBoxesFromAnyThreadShowTheirTextAndReturnTheAnswer)
{
    struct Case {
        const char* legend;
        bool fromWorker;
        std::string text, caption;
        int buttons;
        QMessageBox::StandardButton press;
        QString shownTitle, shownText;
        int answer;
    };
    // Message text \r\n must show as \n, and an empty caption shows as "TelvarionPC".
    const Case cases[] = {
        {"worker question, no caption, answered No", true, "Change mode?\r\nThe modem restarts.",
         "", MB_YESNO, QMessageBox::No, QStringLiteral("TelvarionPC"),
         QStringLiteral("Change mode?\nThe modem restarts."), IDNO},
        {"worker question answered Yes", true, "Sure?", "Attention", MB_YESNO, QMessageBox::Yes,
         QStringLiteral("Attention"), QStringLiteral("Sure?"), IDYES},
        {"worker notice", true, "Error opening Com Port", "ERROR", MB_OK, QMessageBox::Ok,
         QStringLiteral("ERROR"), QStringLiteral("Error opening Com Port"), IDOK},
        {"GUI-thread question", false, "Delete?", "Attention", MB_YESNO, QMessageBox::Yes,
         QStringLiteral("Attention"), QStringLiteral("Delete?"), IDYES},
        {"GUI-thread notice without caption", false, "Done", "", MB_OK, QMessageBox::Ok,
         QStringLiteral("TelvarionPC"), QStringLiteral("Done"), IDOK},
    };
    int templateId = 9240;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Dialog dlg(SampleTemplate(templateId++));
        SeenBox seen;
        std::atomic<int> answer{-1};
        RunWith(Qt(), dlg, [&](QDialog&) {
            // Armed before the box is asked for; it answers the next visible box with c.press and
            // fills seen.
            AnswerNextBox(c.press, &seen);
            // A worker's box is shown by the GUI thread, so the callback keeps the loop running
            // with WaitFor until the answer arrives, and joins only then.
            if (c.fromWorker) {
                std::thread worker(
                    [&] { answer = ShowMessage(&dlg, c.text, c.caption, c.buttons); });
                // -1 marks no answer yet.
                EXPECT_TRUE(WaitFor([&] { return answer.load() != -1; }));
                worker.join();
            } else {
                answer = ShowMessage(&dlg, c.text, c.caption, c.buttons);
            }
        });
        EXPECT_TRUE(seen.answered);
        EXPECT_EQ(seen.title, c.shownTitle);
        EXPECT_EQ(seen.text, c.shownText);
        EXPECT_EQ(answer.load(), c.answer);
    }
}

TEST_F(QtModal, WorkerBoxWithoutAWindowToShowItIsDismissedAtOnce)
{
    Dialog dlg(SampleTemplate(9250));
    // An empty callback, so the run ends at once and no window remains.
    RunWith(Qt(), dlg, [](QDialog&) {});
    // The run is over: nobody could answer, and the worker must not wait forever.
    std::promise<int> answer;
    std::thread worker(
        [&] { answer.set_value(ShowMessage(&dlg, "Sure?", "Attention", MB_YESNO)); });
    auto f = answer.get_future();
    // Waits up to 5 s; on timeout the worker is detached so the test can end instead of blocking
    // on join.
    if (f.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the worker still waits for a box";
        worker.detach();
        return;
    }
    worker.join();
    // With no window to show the box, a Yes/No question comes back as IDNO.
    EXPECT_EQ(f.get(), IDNO);
}

TEST_F(QtModal, BoxesOfAThreadBeingJoinedAreDismissed)
{
    Dialog dlg(SampleTemplate(9255));
    // A worker asks for a box while the GUI thread takes no events, as when it joins the
    // worker; `meanwhile` runs on the GUI thread after the worker has started.
    const auto askFromWorker = [&](int buttons, const std::function<void()>& meanwhile) {
        std::promise<int> asked;
        std::future<int> answer = asked.get_future();
        std::thread worker(
            [&] { asked.set_value(ShowMessage(&dlg, "Error opening Com Port", "", buttons)); });
        meanwhile();
        // The GUI thread takes no events during this wait, as during a join.
        const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(answered) << "the worker still waits for its box";
        if (!answered) { // let the box show and close it, so the test can end
            AnswerNextBox(buttons == MB_YESNO ? QMessageBox::No : QMessageBox::Ok, nullptr);
            WaitFor([&] {
                return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            });
        }
        worker.join();
        return answer.get();
    };
    RunWith(Qt(), dlg, [&](QDialog&) {
        // The box was asked for just before the join began and waits to be shown.
        EXPECT_EQ(askFromWorker(MB_YESNO,
                                [] {
                                    // The 50 ms sleep lets the worker ask before dismissal is
                                    // turned on; that pending box must still be dismissed.
                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                    CurrentBackend().DismissThreadBoxes(true);
                                }),
                  IDNO);
        // Boxes asked for while it is on are not shown either.
        EXPECT_EQ(askFromWorker(MB_OK, [] {}), IDOK);
        // A Yes/No box asked for while dismissal is on also comes back as IDNO.
        EXPECT_EQ(askFromWorker(MB_YESNO, [] {}), IDNO);
        // The setting persists across asks until turned off here.
        CurrentBackend().DismissThreadBoxes(false);

        // Off again: the worker's box is shown and answered.
        SeenBox seen;
        AnswerNextBox(QMessageBox::Yes, &seen);
        std::atomic<int> answer{-1};
        std::thread asker([&] { answer = ShowMessage(&dlg, "Sure?", "Attention", MB_YESNO); });
        EXPECT_TRUE(WaitFor([&] { return answer.load() != -1; }));
        asker.join();
        EXPECT_EQ(answer.load(), IDYES);
        EXPECT_TRUE(seen.answered);
    });
}

TEST_F(QtModal, WaitCursorFollowsCallsFromAnyThread)
{
    Dialog dlg(SampleTemplate(9260));
    RunWith(Qt(), dlg, [&](QDialog&) {
        const auto shape = [] {
            const QCursor* c = QGuiApplication::overrideCursor();
            return c ? int(c->shape()) : -1;
        };
        // Set from a worker, the cursor appears only once the loop runs, hence WaitFor.
        std::thread([] { CurrentBackend().SetWaitCursor(true); }).join();
        EXPECT_TRUE(WaitFor([&] { return shape() == Qt::WaitCursor; }));
        {
            // On the GUI thread the cursor is applied at once; ending it leaves the outer one,
            // because calls nest.
            WaitCursor nested; // on the GUI thread: at once
            EXPECT_EQ(shape(), int(Qt::WaitCursor));
        }
        EXPECT_EQ(shape(), int(Qt::WaitCursor)) << "the outer wait cursor is still on";
        std::thread([] {
            CurrentBackend().SetWaitCursor(false);
            // A false call while no wait cursor is up is ignored, so afterwards there is no
            // override cursor, -1.
            CurrentBackend().SetWaitCursor(false); // one too many: ignored
        }).join();
        EXPECT_TRUE(WaitFor([&] { return shape() == -1; }));
    });
}

TEST_F(QtModal, BoxesShowTheNormalPointerOverAWaitCursor)
{
    struct Case {
        const char* legend;
        bool fromWorker;
        int waits;             // wait cursors up when the box is asked for
        bool waitDuringBox;    // one more put up while the box is open
    };
    const Case cases[] = {
        {"GUI-thread box under a wait cursor", false, 1, false},
        {"worker box under two nested wait cursors", true, 2, false},
        {"a wait cursor put up while the box is open waits for its end", false, 1, true},
        {"no wait cursor at all", true, 0, false},
    };
    const auto shape = [] {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c ? int(c->shape()) : -1;
    };
    int templateId = 9265;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Dialog dlg(SampleTemplate(templateId++));
        // -2 means the box was never seen; -1 means no override cursor was set.
        int overBox = -2; // the pointer while the box was visible
        RunWith(Qt(), dlg, [&](QDialog&) {
            for (int i = 0; i < c.waits; ++i)
                CurrentBackend().SetWaitCursor(true);
            // Every 5 ms, looks for a visible box, optionally puts up one more wait cursor,
            // records the pointer, stops, then clicks Ok; the timer is parented to qApp and
            // deleted after use.
            auto* timer = new QTimer(qApp);
            QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* box = qobject_cast<QMessageBox*>(w);
                    if (!box || !box->isVisible()) continue;
                    if (c.waitDuringBox) CurrentBackend().SetWaitCursor(true);
                    overBox = shape();
                    timer->stop();
                    timer->deleteLater();
                    box->button(QMessageBox::Ok)->click();
                    return;
                }
            });
            timer->start(5);
            if (c.fromWorker) {
                std::atomic<bool> answered{false};
                std::thread worker([&] {
                    ShowMessage(&dlg, "Telvarion SERVER");
                    answered = true;
                });
                EXPECT_TRUE(WaitFor([&] { return answered.load(); }));
                worker.join();
            } else {
                ShowMessage(&dlg, "Telvarion SERVER");
            }
            // Preset cursors plus the one put up during the box, so 1 + 1 = 2 in the third case;
            // each is taken down and the cursor must end as none.
            const int waitsAfter = c.waits + (c.waitDuringBox ? 1 : 0);
            EXPECT_EQ(shape(), waitsAfter > 0 ? int(Qt::WaitCursor) : -1)
                << "the wait cursor is back after the box";
            for (int i = 0; i < waitsAfter; ++i)
                CurrentBackend().SetWaitCursor(false);
            EXPECT_EQ(shape(), -1);
        });
        // Over the box, the pointer is either no override or the arrow.
        EXPECT_TRUE(overBox == -1 || overBox == int(Qt::ArrowCursor)) << "pointer " << overBox;
    }
}

TEST_F(QtModal, ShiftStateIsReadableFromAWorkerThread)
{
    Dialog dlg(SampleTemplate(9265));
    RunWith(Qt(), dlg, [&](QDialog& w) {
        // Reads Shift on a fresh thread and joins it, so the value comes from a non-GUI thread.
        const auto shiftSeenByWorker = [] {
            bool down = false;
            std::thread([&] { down = CurrentBackend().IsShiftDown(); }).join();
            return down;
        };
        // Sending the Shift press and release to the window changes what the worker reads.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
        QApplication::sendEvent(&w, &press);
        EXPECT_TRUE(shiftSeenByWorker());
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QApplication::sendEvent(&w, &release);
        EXPECT_FALSE(shiftSeenByWorker());
    });
}

TEST_F(QtModal, ScreenshotShowsTheWindowWithPendingChangesApplied)
{
    Dialog dlg(SampleTemplate(9270));
    dlg.SetCheck(sAutoCheck, true);
    const std::string path = ScreenshotPath("sample_controls");
    QFile::remove(QString::fromStdString(path));
    // Outside a modal run there is no window, so saving fails.
    EXPECT_FALSE(SaveScreenshot(dlg, path)) << "no window outside a modal run";
    RunWith(Qt(), dlg, [&](QDialog& w) {
        for (const char* com : {"COM1 (/dev/ttyUSB0)", "COM3 (/dev/ttyS0)"}) {
            dlg.AddItem(sComboList, com);
            dlg.AddItem(sList, com);
        }
        dlg.SetCurSel(sComboList, 0);
        dlg.SetCurSel(sList, 1);
        dlg.SetText(sEdit, "rtk.example.net");
        dlg.SetText(sPassword, "secret");
        dlg.SetPos(sProgress, 60);
        dlg.ShowControl(sHiddenLabel, true);
        // Not applied yet (no events ran): the screenshot applies them.
        ASSERT_TRUE(SaveScreenshot(dlg, path));
        const QImage png(QString::fromStdString(path));
        ASSERT_FALSE(png.isNull());
        EXPECT_EQ(png.size(), w.size() * w.devicePixelRatio());
        EXPECT_EQ(ControlOf<QComboBox>(w, sComboList)->currentText(),
                  QStringLiteral("COM1 (/dev/ttyUSB0)"));
    });
}

} // namespace

#pragma once
// Shared by the Qt tests: one offscreen QApplication per test process with the Qt backend
// installed, bounded waits, message-box answering and screenshots.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "ui/Backend.h"
#include "ui/Dialog.h"
#include "ui/qt/QtBackend.h"
#include "ui/qt/Screenshot.h"

// Creates the QApplication (offscreen, whatever the environment says) and the QtBackend
// on first use, and installs the backend each time.
inline QtBackend& QtTestBackend()
{
    static QtBackend* backend = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "test_qt";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives until the process ends
        return new QtBackend;
    }();
    SetBackend(backend);
    return *backend;
}

class QtTest : public ::testing::Test
{
  protected:
    void SetUp() override { backend_ = &QtTestBackend(); }
    QtBackend& Qt() { return *backend_; }

  private:
    QtBackend* backend_ = nullptr;
};

// Runs the event loop until pred() holds or timeoutMs pass; whether it holds.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2); // processEvents returns at once when nothing is pending
    }
    return true;
}

// Where screenshots go: <build>/screenshots/<name>.png.
inline std::string ScreenshotPath(const std::string& name)
{
    return std::string(TELV_BIN_DIR) + "/screenshots/" + name + ".png";
}

// What a message box showed.
struct SeenBox {
    QString title;
    QString text;
    bool answered = false;
};

// The next message box that shows up within timeoutMs is answered with `button`; what it
// showed goes to *seen (which must outlive the wait). Without a box in time: a test failure.
inline void AnswerNextBox(QMessageBox::StandardButton button, SeenBox* seen, int timeoutMs = 5000)
{
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, seen, deadline] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            if (seen) {
                seen->title = box->windowTitle();
                seen->text = box->text();
                seen->answered = true;
            }
            timer->stop();
            timer->deleteLater();
            if (QAbstractButton* b = box->button(button))
                b->click();
            else
                ADD_FAILURE() << "the box has no such button: " << box->text().toStdString();
            return;
        }
        if (deadline->hasExpired()) {
            ADD_FAILURE() << "no message box appeared";
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Ends dlg's modal run with IDCANCEL should a test get stuck in it.
class ModalWatchdog
{
  public:
    ModalWatchdog(Dialog& dlg, int timeoutMs = 15000) : timer_(new QTimer(qApp))
    {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, [&dlg] {
            ADD_FAILURE() << "modal run of dialog " << dlg.Template().id << " did not end";
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                    box->done(0);
            dlg.EndDialog(IDCANCEL);
        });
        timer_->start(timeoutMs);
    }
    ~ModalWatchdog() { delete timer_; }
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

  private:
    QTimer* timer_;
};

/*
 * Connects Dialog models to Qt windows, all of which are created and destroyed on the GUI thread.
 * Impl's `live` map, guarded by `mu`, holds one entry per shown dialog: its window, the control
 * ids changed since the last flush, whether a flush is already posted, and whether the window is
 * modeless. Any thread may report model changes, which are collected and applied by a single
 * queued FlushNow. Message boxes asked for by other threads go through BoxBroker, which posts to
 * the `gui` object and checks `live` to decide whether a box can still be answered. RunModal and
 * ShowModeless register the entry before OnInitDialog and apply its changes before the window
 * first shows; teardown erases the entry before deleting the window.
 */
#include "ui/qt/QtBackend.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QInputEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ui/BoxBroker.h"
#include "ui/Dialog.h"
#include "ui/qt/DialogMetrics.h"
#include "ui/qt/QtDialogWidget.h"

namespace
{
// True only when a QApplication exists and the caller is on its thread; every method that touches
// widgets checks this first.
bool OnGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

// Keeps the keyboard modifiers where any thread may read them.
class ModifierWatch : public QObject
{
  public:
    // The constructor installs this filter on qApp, so it sees the input events of every object in
    // the application.
    explicit ModifierWatch(std::atomic<int>& out) : out_(out) {}

  protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            // Only these events carry modifiers; the atomic store lets IsShiftDown on another
            // thread read the last value seen.
            out_.store(int(static_cast<QInputEvent*>(e)->modifiers()));
            break;
        default:
            break;
        }
        // It only watches and never consumes an event.
        return QObject::eventFilter(o, e);
    }

  private:
    std::atomic<int>& out_;
};
} // namespace

struct QtBackend::Impl {
    // One entry per dialog on screen. `pending` is a set, so repeated changes to one id are
    // applied once; `flushQueued` keeps at most one flush posted at a time.
    struct Live {
        DialogWidget* window = nullptr;
        std::set<int> pending;
        bool flushQueued = false;
        bool modeless = false;
    };

    // Created on the GUI thread with the backend, so calls queued on it run there, and calls still
    // queued are dropped when it is destroyed.
    QObject gui; // context of calls posted to the GUI thread
    std::atomic<int> modifiers{0};
    ModifierWatch watch{modifiers};
    // Callback pushes the wait cursor when called with true and pops it when called with false.
    WaitCursorState cursor{[](bool on) {
        if (on)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    }};

    std::mutex mu;
    std::map<const Dialog*, Live> live;
    std::map<int, std::deque<std::function<void(Dialog&)>>> shownHooks;
    // The broker is given `mu` and this test: a box can be shown only while some dialog is live
    // and, if it has an owner, that owner is still live.
    BoxBroker boxes{mu, [this](const Dialog* owner) {
                        return !live.empty() && (!owner || live.count(owner) != 0);
                    }};

    // Empties `pending` and clears `flushQueued` under the lock, then applies outside it. A change
    // reported while the ids are being applied therefore posts a new flush rather than being lost.
    // Does nothing when the dialog is not live.
    void FlushNow(Dialog& dlg)
    {
        std::set<int> ids;
        DialogWidget* w = nullptr;
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = live.find(&dlg);
            if (it == live.end()) return;
            ids.swap(it->second.pending);
            it->second.flushQueued = false;
            w = it->second.window;
        }
        for (int id : ids)
            w->ApplyControl(id);
    }

    // GUI thread. Takes down the modeless window of dlg (the window goes with it).
    void DropModeless(Dialog& dlg)
    {
        DialogWidget* w = nullptr;
        {
            std::lock_guard<std::mutex> lock(mu);
            auto it = live.find(&dlg);
            if (it == live.end() || !it->second.modeless) return;
            w = it->second.window;
            live.erase(it);
            // Called under the same lock, right after `live` has shrunk, so the broker can act on
            // boxes whose owner has just gone.
            boxes.DropOrphans(false);
        }
        // Cleared before the delete, so the model never points at a destroyed window.
        dlg.backendData = nullptr;
        delete w; // drops calls still posted to it
    }

    // GUI thread. Modeless windows that live inside `parent` go before it does.
    void DropModelessIn(QWidget* parent)
    {
        // Collected under the lock and dropped after releasing it, because DropModeless takes `mu`
        // itself and std::mutex cannot be locked twice.
        std::vector<Dialog*> inside;
        {
            std::lock_guard<std::mutex> lock(mu);
            for (auto& [dlg, entry] : live)
                if (entry.modeless && entry.window->parentWidget() == parent)
                    inside.push_back(const_cast<Dialog*>(dlg));
        }
        for (Dialog* dlg : inside)
            DropModeless(*dlg);
    }

    // Hooks are first in, first out per template id, and each is used once.
    std::function<void(Dialog&)> TakeShownHook(int templateId)
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = shownHooks.find(templateId);
        if (it == shownHooks.end() || it->second.empty()) return {};
        auto hook = std::move(it->second.front());
        it->second.pop_front();
        return hook;
    }

    int ShowBox(Dialog* owner, const std::string& text, const std::string& caption, int buttons)
    {
        QWidget* parent = nullptr;
        if (owner) {
            std::lock_guard<std::mutex> lock(mu);
            auto it = live.find(owner);
            if (it != live.end()) parent = it->second.window;
        }
        // Without a live owner window, the box sits over whatever modal window is active, or over
        // none.
        if (!parent) parent = QApplication::activeModalWidget();
        QMessageBox box(parent);
        // An empty caption falls back to kAppName.
        box.setWindowTitle(ToDisplayText(caption.empty() ? std::string(kAppName) : caption));
        box.setTextFormat(Qt::PlainText);
        box.setText(ToDisplayText(text));
        box.setIcon(QMessageBox::NoIcon);
        if (buttons == MB_YESNO) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
        }
        // The cursor state is told that a box is open for as long as exec blocks.
        cursor.BoxOpen(true);
        box.exec();
        cursor.BoxOpen(false);
        const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
        // Any answer other than Yes, including a box closed with no button, becomes IDNO.
        if (buttons == MB_YESNO) return clicked == QMessageBox::Yes ? IDYES : IDNO;
        return IDOK;
    }
};

QtBackend::QtBackend() : d_(std::make_unique<Impl>())
{
    // Off the GUI thread nothing is set up and the filter is not installed; each GUI method then
    // refuses for itself.
    if (!OnGuiThread()) {
        std::fprintf(stderr, "QtBackend needs a QApplication on this thread\n");
        return;
    }
    // The program's life is its main dialog's modal run, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    // One look everywhere, so dialog-unit layouts come out the same on every desktop.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    qApp->installEventFilter(&d_->watch);
}

// Closes the broker under the lock it shares with `live`, removes the filter, and restores the
// override cursor if one is still shown.
QtBackend::~QtBackend()
{
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->boxes.Close();
    }
    if (qApp) qApp->removeEventFilter(&d_->watch);
    if (OnGuiThread() && d_->cursor.Shown()) QGuiApplication::restoreOverrideCursor();
}

int QtBackend::RunModal(Dialog& dlg)
{
    if (!OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: modal runs belong to the GUI thread\n", dlg.Template().id);
        return IDCANCEL;
    }
    // A dialog already in `live` is rejected, so one model never has two windows.
    if (WindowOf(dlg)) {
        std::fprintf(stderr, "dialog %d is already running\n", dlg.Template().id);
        return IDCANCEL;
    }
    QWidget* parent = dlg.Parent() ? WindowOf(*dlg.Parent()) : nullptr;
    if (!parent) parent = QApplication::activeModalWidget();
    auto window = std::make_unique<DialogWidget>(dlg, parent);
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        Impl::Live entry;
        entry.window = window.get();
        // Registered before OnInitDialog, so changes made during init are collected in `pending`
        // and not ignored.
        d_->live[&dlg] = std::move(entry);
    }
    dlg.backendData = window.get();
    // Draws the full model state first; FlushNow then applies only what OnInitDialog changed.
    window->ApplyAll();
    dlg.OnInitDialog();
    d_->FlushNow(dlg); // the first frame already shows what OnInitDialog set

    // An EndDialog that came before this point (even from OnInitDialog) ends the run here;
    // a later one is delivered inside exec().
    if (!dlg.Ended()) {
        std::function<void(Dialog&)> hook;
        {
            std::lock_guard<std::mutex> lock(d_->mu);
            auto it = d_->shownHooks.find(dlg.Template().id);
            if (it != d_->shownHooks.end() && !it->second.empty()) {
                hook = std::move(it->second.front());
                it->second.pop_front();
            }
        }
        if (hook) {
            Dialog* model = &dlg;
            // A zero-delay timer fires only after exec has started its event loop and the window
            // is shown.
            QTimer::singleShot(0, window.get(), [hook = std::move(hook), model] { hook(*model); });
        }
        window->exec();
    }
    // Modeless windows parented to this one are dropped first, since deleting this window would
    // otherwise destroy them while `live` still lists them.
    d_->DropModelessIn(window.get());
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->live.erase(&dlg);
        d_->boxes.DropOrphans(false);
    }
    dlg.backendData = nullptr;
    window.reset(); // drops calls still posted to it
    // For example, an EndDialog during OnInitDialog skips exec; its queued EndFromModel dies with
    // the window and Result() is returned. A run that never ended returns IDCANCEL.
    return dlg.Ended() ? dlg.Result() : IDCANCEL;
}

void QtBackend::ShowModeless(Dialog& dlg, int timerMs)
{
    if (!OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: windows belong to the GUI thread\n", dlg.Template().id);
        return;
    }
    // Showing an already shown modeless dialog only brings its window to the front.
    if (QDialog* shown = WindowOf(dlg)) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    QWidget* parent = dlg.Parent() ? WindowOf(*dlg.Parent()) : nullptr;
    if (!parent) parent = QApplication::activeModalWidget();
    // Owned by its Qt parent, if any, until DropModeless deletes it.
    auto* window = new DialogWidget(dlg, parent);
    window->setWindowModality(Qt::NonModal);
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        Impl::Live entry;
        entry.window = window;
        entry.modeless = true;
        d_->live[&dlg] = std::move(entry);
    }
    dlg.backendData = window;
    window->ApplyAll();
    dlg.OnInitDialog();
    d_->FlushNow(dlg);
    // A dialog that ended during OnInitDialog is never shown.
    if (dlg.Ended()) {
        d_->DropModeless(dlg);
        return;
    }
    if (timerMs > 0) {
        // The timer is a child of the window, so it stops when the window is deleted.
        auto* timer = new QTimer(window);
        Dialog* model = &dlg;
        Impl* d = d_.get();
        QObject::connect(timer, &QTimer::timeout, window, [model, d] {
            if (model->Ended()) return; // closed: its window waits, hidden, for its owner
            model->OnTimer();
            d->FlushNow(*model);
        });
        timer->start(timerMs);
    }
    if (auto hook = d_->TakeShownHook(dlg.Template().id)) {
        Dialog* model = &dlg;
        QTimer::singleShot(0, window, [hook = std::move(hook), model] { hook(*model); });
    }
    window->show();
}

void QtBackend::CloseModeless(Dialog& dlg)
{
    // Off the GUI thread the call is ignored.
    if (OnGuiThread()) d_->DropModeless(dlg);
}

std::string QtBackend::AskSaveFileName(Dialog* owner, const std::string& title,
                                       const std::string& suggested)
{
    // Returns an empty path off the GUI thread, and also when the user cancels.
    if (!OnGuiThread()) return {};
    QWidget* parent = owner ? WindowOf(*owner) : nullptr;
    d_->cursor.BoxOpen(true);
    const QString path = QFileDialog::getSaveFileName(
        parent, ToDisplayText(title), ToDisplayText(suggested),
        QStringLiteral("Text files (*.txt);;All files (*)"));
    d_->cursor.BoxOpen(false);
    return FromDisplayText(path);
}

// Callable from any thread. For example, changes to ids 5, 5 and 7 before a flush leave `pending`
// as {5, 7} with one flush posted.
void QtBackend::ControlChanged(Dialog& dlg, int id)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return; // not on screen: its window starts from the model
    it->second.pending.insert(id);
    if (it->second.flushQueued) return;
    it->second.flushQueued = true;
    Impl* d = d_.get();
    Dialog* model = &dlg;
    // Posted under the lock: the window cannot be destroyed in between.
    QMetaObject::invokeMethod(
        it->second.window, [d, model] { d->FlushNow(*model); }, Qt::QueuedConnection);
}

// Even on the GUI thread the end is queued, so it reaches QDialog::done through the window's event
// loop.
void QtBackend::DialogEnded(Dialog& dlg, int result)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return;
    DialogWidget* w = it->second.window;
    QMetaObject::invokeMethod(
        w, [w, result] { w->EndFromModel(result); }, Qt::QueuedConnection);
}

void QtBackend::Repaint(Dialog& dlg)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    if (it == d_->live.end()) return;
    DialogWidget* w = it->second.window;
    QMetaObject::invokeMethod(
        w, [w] { w->update(); }, Qt::QueuedConnection);
}

int QtBackend::MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                          int buttons)
{
    // On the GUI thread the box is shown directly. Otherwise the broker gets a way to post to
    // `gui` and a function that shows the box there.
    if (OnGuiThread()) return d_->ShowBox(owner, text, caption, buttons);
    Impl* d = d_.get();
    return d_->boxes.Ask(
        owner, text, caption, buttons,
        [d](std::function<void()> fn) {
            QMetaObject::invokeMethod(&d->gui, std::move(fn), Qt::QueuedConnection);
        },
        [d](Dialog* o, const std::string& t, const std::string& c, int b) {
            return d->ShowBox(o, t, c, b);
        });
}

void QtBackend::DismissThreadBoxes(bool on)
{
    d_->boxes.Dismiss(on);
}

void QtBackend::SetWaitCursor(bool on)
{
    Impl* d = d_.get();
    auto apply = [d, on] { d->cursor.Ask(on); };
    // The override cursor belongs to the GUI thread, so calls from other threads are posted there.
    if (OnGuiThread())
        apply();
    else
        QMetaObject::invokeMethod(&d_->gui, apply, Qt::QueuedConnection);
}

bool QtBackend::IsShiftDown()
{
    // The GUI thread asks for the live state; other threads get the last value the filter stored,
    // which is unchanged until the next input event.
    const int mods =
        OnGuiThread() ? int(QGuiApplication::queryKeyboardModifiers()) : d_->modifiers.load();
    return (mods & Qt::ShiftModifier) != 0;
}

QDialog* QtBackend::WindowOf(const Dialog& dlg) const
{
    std::lock_guard<std::mutex> lock(d_->mu);
    auto it = d_->live.find(&dlg);
    return it == d_->live.end() ? nullptr : it->second.window;
}

void QtBackend::Flush(Dialog& dlg)
{
    if (OnGuiThread()) d_->FlushNow(dlg);
}

void QtBackend::WhenShown(int templateId, std::function<void(Dialog&)> fn)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    // Hooks for one template queue up; each later run or show takes the oldest.
    d_->shownHooks[templateId].push_back(std::move(fn));
}

QDialog* DialogWindow(const Dialog& dlg)
{
    // The cast fails when another backend is current, so nullptr is returned.
    auto* qt = dynamic_cast<QtBackend*>(&CurrentBackend());
    return qt ? qt->WindowOf(dlg) : nullptr;
}

void QtBackend::Post(std::function<void()> fn)
{
    // Dropped with the backend when it goes first.
    QMetaObject::invokeMethod(&d_->gui, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

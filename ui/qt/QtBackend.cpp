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
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "ui/Dialog.h"
#include "ui/qt/DialogMetrics.h"
#include "ui/qt/QtDialogWidget.h"

namespace
{
bool OnGuiThread()
{
    return qApp && QThread::currentThread() == qApp->thread();
}

int Dismissed(int buttons)
{
    return buttons == MB_YESNO ? IDNO : IDOK;
}

// Keeps the keyboard modifiers where any thread may read them.
class ModifierWatch : public QObject
{
  public:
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
            out_.store(int(static_cast<QInputEvent*>(e)->modifiers()));
            break;
        default:
            break;
        }
        return QObject::eventFilter(o, e);
    }

  private:
    std::atomic<int>& out_;
};
} // namespace

struct QtBackend::Impl {
    struct Live {
        DialogWidget* window = nullptr;
        std::set<int> pending;
        bool flushQueued = false;
        bool modeless = false;
    };
    struct BoxRequest {
        Dialog* owner = nullptr;
        std::string text, caption;
        int buttons = MB_OK;
        int answer = IDOK;
        bool started = false;
        bool done = false;
    };

    QObject gui; // context of calls posted to the GUI thread
    std::atomic<int> modifiers{0};
    ModifierWatch watch{modifiers};
    // GUI thread only. The wait cursor shows while asked for and no message box is open: a
    // box is answered with the normal pointer, whoever still waits behind it.
    int waitDepth = 0;
    int boxesOpen = 0;
    bool waitShown = false;

    void ShowCursor()
    {
        const bool want = waitDepth > 0 && boxesOpen == 0;
        if (want == waitShown) return;
        waitShown = want;
        if (want)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    }

    std::mutex mu;
    std::condition_variable boxDone;
    std::map<const Dialog*, Live> live;
    std::vector<std::shared_ptr<BoxRequest>> boxes;
    std::map<int, std::deque<std::function<void(Dialog&)>>> shownHooks;
    bool closing = false;
    int dismissDepth = 0; // DismissThreadBoxes

    // Under mu: boxes nobody will show any more are answered as dismissed.
    void DismissOrphanBoxes(bool all)
    {
        bool any = false;
        for (auto& b : boxes) {
            if (b->started || b->done) continue;
            if (all || live.empty() || (b->owner && !live.count(b->owner))) {
                b->answer = Dismissed(b->buttons);
                b->done = true;
                any = true;
            }
        }
        if (any) boxDone.notify_all();
    }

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
            DismissOrphanBoxes(false);
        }
        dlg.backendData = nullptr;
        delete w; // drops calls still posted to it
    }

    // GUI thread. Modeless windows that live inside `parent` go before it does.
    void DropModelessIn(QWidget* parent)
    {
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
        if (!parent) parent = QApplication::activeModalWidget();
        QMessageBox box(parent);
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
        ++boxesOpen;
        ShowCursor();
        box.exec();
        --boxesOpen;
        ShowCursor();
        const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
        if (buttons == MB_YESNO) return clicked == QMessageBox::Yes ? IDYES : IDNO;
        return IDOK;
    }

    void RunBoxRequest(const std::shared_ptr<BoxRequest>& req)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            if (req->done) return;
            req->started = true;
        }
        const int answer = ShowBox(req->owner, req->text, req->caption, req->buttons);
        {
            std::lock_guard<std::mutex> lock(mu);
            req->answer = answer;
            req->done = true;
        }
        boxDone.notify_all();
    }
};

QtBackend::QtBackend() : d_(std::make_unique<Impl>())
{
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

QtBackend::~QtBackend()
{
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->closing = true;
        d_->DismissOrphanBoxes(true);
    }
    if (qApp) qApp->removeEventFilter(&d_->watch);
    if (OnGuiThread() && d_->waitShown) QGuiApplication::restoreOverrideCursor();
}

int QtBackend::RunModal(Dialog& dlg)
{
    if (!OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: modal runs belong to the GUI thread\n", dlg.Template().id);
        return IDCANCEL;
    }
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
        d_->live[&dlg] = std::move(entry);
    }
    dlg.backendData = window.get();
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
            QTimer::singleShot(0, window.get(), [hook = std::move(hook), model] { hook(*model); });
        }
        window->exec();
    }
    d_->DropModelessIn(window.get());
    {
        std::lock_guard<std::mutex> lock(d_->mu);
        d_->live.erase(&dlg);
        d_->DismissOrphanBoxes(false);
    }
    dlg.backendData = nullptr;
    window.reset(); // drops calls still posted to it
    return dlg.Ended() ? dlg.Result() : IDCANCEL;
}

void QtBackend::ShowModeless(Dialog& dlg, int timerMs)
{
    if (!OnGuiThread()) {
        std::fprintf(stderr, "dialog %d: windows belong to the GUI thread\n", dlg.Template().id);
        return;
    }
    if (QDialog* shown = WindowOf(dlg)) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    QWidget* parent = dlg.Parent() ? WindowOf(*dlg.Parent()) : nullptr;
    if (!parent) parent = QApplication::activeModalWidget();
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
    if (dlg.Ended()) {
        d_->DropModeless(dlg);
        return;
    }
    if (timerMs > 0) {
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
    if (OnGuiThread()) d_->DropModeless(dlg);
}

std::string QtBackend::AskSaveFileName(Dialog* owner, const std::string& title,
                                       const std::string& suggested)
{
    if (!OnGuiThread()) return {};
    QWidget* parent = owner ? WindowOf(*owner) : nullptr;
    const QString path = QFileDialog::getSaveFileName(
        parent, ToDisplayText(title), ToDisplayText(suggested),
        QStringLiteral("Text files (*.txt);;All files (*)"));
    return FromDisplayText(path);
}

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
    if (OnGuiThread()) return d_->ShowBox(owner, text, caption, buttons);

    auto req = std::make_shared<Impl::BoxRequest>();
    req->owner = owner;
    req->text = text;
    req->caption = caption;
    req->buttons = buttons;
    std::unique_lock<std::mutex> lock(d_->mu);
    if (d_->closing || d_->dismissDepth > 0 || d_->live.empty() ||
        (owner && !d_->live.count(owner)))
        return Dismissed(buttons);
    d_->boxes.push_back(req);
    Impl* d = d_.get();
    QMetaObject::invokeMethod(
        &d_->gui, [d, req] { d->RunBoxRequest(req); }, Qt::QueuedConnection);
    d_->boxDone.wait(lock, [&] { return req->done; });
    auto& v = d_->boxes;
    v.erase(std::remove(v.begin(), v.end(), req), v.end());
    return req->answer;
}

void QtBackend::DismissThreadBoxes(bool on)
{
    std::lock_guard<std::mutex> lock(d_->mu);
    if (on) {
        ++d_->dismissDepth;
        d_->DismissOrphanBoxes(true);
    } else if (d_->dismissDepth > 0) {
        --d_->dismissDepth;
    }
}

void QtBackend::SetWaitCursor(bool on)
{
    Impl* d = d_.get();
    auto apply = [d, on] {
        if (on)
            ++d->waitDepth;
        else if (d->waitDepth > 0)
            --d->waitDepth;
        d->ShowCursor();
    };
    if (OnGuiThread())
        apply();
    else
        QMetaObject::invokeMethod(&d_->gui, apply, Qt::QueuedConnection);
}

bool QtBackend::IsShiftDown()
{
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
    d_->shownHooks[templateId].push_back(std::move(fn));
}

QDialog* DialogWindow(const Dialog& dlg)
{
    auto* qt = dynamic_cast<QtBackend*>(&CurrentBackend());
    return qt ? qt->WindowOf(dlg) : nullptr;
}

void QtBackend::Post(std::function<void()> fn)
{
    // Dropped with the backend when it goes first.
    QMetaObject::invokeMethod(&d_->gui, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

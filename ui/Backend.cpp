/*
 * Routes dialogs, message boxes and the wait cursor to the backend given to SetBackend, or to a
 * headless one while none is set. Each call looks the backend up again, so a change applies from
 * the next call on.
 */
#include "ui/Backend.h"

#include <atomic>
#include <thread>

#include "ui/Dialog.h"
#include "ui/headless/HeadlessBackend.h"

namespace {
std::atomic<Backend*> g_backend{nullptr};

Backend& Fallback()
{
    // Without a configured backend nothing is shown and every box is answered as dismissed.
    static HeadlessBackend quiet;
    return quiet;
}
} // namespace

Backend& CurrentBackend()
{
    Backend* b = g_backend.load();
    return b ? *b : Fallback();
}

void SetBackend(Backend* backend) { g_backend.store(backend); }

void Backend::RunBusy(Dialog& dlg, const std::function<void()>& work)
{
    std::thread helper([&] {
        work();
        dlg.EndDialog(IDOK);
    });
    // RunModal returns once the helper's EndDialog lands, and the join then waits for the helper
    // itself to finish, so work and the references it captured are done with before RunBusy
    // returns.
    RunModal(dlg);
    helper.join();
}

void Backend::ShowModeless(Dialog& dlg, int timerMs)
{
    dlg.OnInitDialog();
}

int ShowMessage(Dialog* owner, const std::string& text, const std::string& caption, int buttons)
{
    return CurrentBackend().MessageBox(owner, text, caption, buttons);
}

WaitCursor::WaitCursor() { CurrentBackend().SetWaitCursor(true); }

WaitCursor::~WaitCursor() { Restore(); }

void WaitCursor::Restore()
{
    if (!active_) return;
    active_ = false;
    CurrentBackend().SetWaitCursor(false);
}

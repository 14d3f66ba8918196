#pragma once
#include <functional>
#include <memory>

#include "ui/Backend.h"

// Renders dialogs on plain Win32: each template becomes an in-memory dialog template run with
// DialogBoxIndirectParam. Create it on the GUI thread and keep it until every dialog and
// thread that uses it is gone.
class Win32Backend : public Backend
{
  public:
    Win32Backend();
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    int RunModal(Dialog& dlg) override;
    void ControlChanged(Dialog& dlg, int id) override;
    void DialogEnded(Dialog& dlg, int result) override;
    void Repaint(Dialog& dlg) override;
    // Owned by the parent's window, which takes it down before it ends; its keys go through
    // the running modal loop.
    void ShowModeless(Dialog& dlg, int timerMs) override;
    void CloseModeless(Dialog& dlg) override;
    std::string AskSaveFileName(Dialog* owner, const std::string& title,
                                const std::string& suggested) override;
    void Post(std::function<void()> fn) override;
    // A box asked for by another thread runs on the GUI thread while the caller waits; with
    // no window left to own it, it is dismissed (IDNO for a question, IDOK otherwise).
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons) override;
    void DismissThreadBoxes(bool on) override;
    void SetWaitCursor(bool on) override;
    bool IsShiftDown() override;

    // The next modal run of template templateId calls fn on the GUI thread once its window is
    // shown (the end-to-end run drives and photographs dialogs this way).
    void WhenShown(int templateId, std::function<void(Dialog&)> fn);
    // GUI thread: runs fn after delayMs, inside whatever modal loop runs then.
    void After(int delayMs, std::function<void()> fn);

    struct Impl;

  private:
    std::unique_ptr<Impl> d_;
};

#pragma once
#include <functional>
#include <memory>

#include "ui/Backend.h"

class QDialog;

// Renders dialogs with Qt Widgets. Create it on the GUI thread once the QApplication
// exists, and keep it until every dialog and thread that uses it is gone.
class QtBackend : public Backend
{
  public:
    QtBackend();
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    int RunModal(Dialog& dlg) override;
    // A modeless window is parented to its owner's window (so a modal owner does not block
    // it) and goes, at the latest, when that window's modal run ends.
    void ShowModeless(Dialog& dlg, int timerMs) override;
    void CloseModeless(Dialog& dlg) override;
    std::string AskSaveFileName(Dialog* owner, const std::string& title,
                                const std::string& suggested) override;
    void ControlChanged(Dialog& dlg, int id) override;
    void DialogEnded(Dialog& dlg, int result) override;
    void Repaint(Dialog& dlg) override;
    // A box asked for by another thread is shown on the GUI thread while the caller waits;
    // when the owner's window is gone (or no dialog runs at all) nobody could answer it, so
    // it is dismissed at once: IDNO for a question, IDOK otherwise.
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons) override;
    void DismissThreadBoxes(bool on) override;
    void SetWaitCursor(bool on) override;
    bool IsShiftDown() override;
    void Post(std::function<void()> fn) override;

    // GUI thread. The window of dlg during its modal run (or while shown modeless), otherwise
    // nullptr.
    QDialog* WindowOf(const Dialog& dlg) const;
    // GUI thread. Applies model changes still queued for dlg's window.
    void Flush(Dialog& dlg);
    // The next modal run (or modeless show) of template templateId calls fn on the GUI thread once its window
    // is shown and its event loop runs (tests drive and photograph dialogs this way).
    void WhenShown(int templateId, std::function<void(Dialog&)> fn);

    struct Impl;

  private:
    std::unique_ptr<Impl> d_;
};

// The window of dlg when the current backend is the Qt one (GUI thread), else nullptr.
QDialog* DialogWindow(const Dialog& dlg);

#pragma once
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Backend.h"
#include "ui/Dialog.h"

// The backend of tests: a modal run executes the script registered for the dialog's
// template, message boxes are answered from a queue, and everything is recorded.
class HeadlessBackend : public Backend {
public:
    using Script = std::function<void(Dialog&)>;
    struct Box {
        std::string text, caption; // caption as given ("" = application name)
        int buttons = MB_OK;
        int answer = IDOK;
        Dialog* owner = nullptr;
        // The callers' wait cursors when the box came, and whether the pointer over the box
        // was the wait cursor.
        int waitDepth = 0;
        bool waitCursorShown = false;
    };

    // The next modal run of templateId runs script after OnInitDialog. Scripts queue per id.
    void OnModal(int templateId, Script script);
    // Answers for coming message boxes, in order. With the queue empty a box is answered
    // IDOK (MB_OK) or IDNO (MB_YESNO) and counted as unexpected.
    void Answer(int answer);
    // Called for every box instead of the queue when set (any thread).
    void SetBoxHandler(std::function<int(const Box&)> handler);

    std::vector<Box> Boxes() const;
    std::vector<std::string> BoxTexts() const;
    int UnexpectedBoxes() const;
    void ClearBoxes();
    // Template ids of the modal runs so far, in order.
    std::vector<int> ModalRuns() const;
    // Runs with no script registered (the dialog is ended with IDCANCEL).
    int UnscriptedRuns() const;
    // Progress windows shown while work ran on a helper thread, in order: template id and the
    // texts of its controls when the work ended.
    struct BusyRun {
        int templateId = 0;
        std::vector<std::string> texts;
    };
    std::vector<BusyRun> BusyRuns() const;

    // Modeless windows: template ids shown so far, in order, and those still up.
    std::vector<int> ModelessShows() const;
    bool ModelessOpen(const Dialog& dlg) const;
    // The timer of a modeless dialog that is up, ticked by the test (it runs no clock).
    // False when dlg is not up.
    bool Tick(Dialog& dlg);
    // Answers for coming save-file questions, in order ("" = cancelled); with the queue empty
    // the question is cancelled. Questions asked so far: their titles.
    void AnswerSaveFile(const std::string& path);
    std::vector<std::string> SaveFileQuestions() const;

    int WaitCursorDepth() const { return wait_depth_.load(); }
    int WaitCursorShows() const { return wait_shows_.load(); }
    // Whether the wait cursor is what the user sees now.
    bool WaitCursorShown() const { return wait_depth_.load() > 0 && boxes_open_.load() == 0; }
    void SetShift(bool down) { shift_ = down; }
    int Repaints() const { return repaints_.load(); }

    // Backend
    int RunModal(Dialog& dlg) override;
    // The work on a helper thread, as on screen; the window itself is not scripted.
    void RunBusy(Dialog& dlg, const std::function<void()>& work) override;
    void ShowModeless(Dialog& dlg, int timerMs) override;
    void CloseModeless(Dialog& dlg) override;
    std::string AskSaveFileName(Dialog* owner, const std::string& title,
                                const std::string& suggested) override;
    void ControlChanged(Dialog&, int) override {}
    void DialogEnded(Dialog& dlg, int) override;
    void Repaint(Dialog&) override { ++repaints_; }
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons) override;
    void SetWaitCursor(bool on) override;
    bool IsShiftDown() override { return shift_.load(); }
    // Posted calls wait for the test, which plays the user-interface thread: RunPosted waits up
    // to timeoutMs of real time for the first one, then runs all waiting; returns how many ran.
    void Post(std::function<void()> fn) override;
    int RunPosted(int timeoutMs = 0);
    int PendingPosts() const;

private:
    mutable std::mutex mu_;
    std::map<int, std::deque<Script>> scripts_;
    std::deque<int> answers_;
    std::function<int(const Box&)> box_handler_;
    std::vector<Box> boxes_;
    std::vector<int> runs_;
    std::vector<BusyRun> busy_;
    std::vector<int> modelessShows_;
    std::vector<const Dialog*> modelessOpen_;
    std::deque<std::string> saveAnswers_;
    std::vector<std::string> saveQuestions_;
    int unexpected_ = 0;
    int unscripted_ = 0;
    std::atomic<int> wait_depth_{0};
    std::atomic<int> wait_shows_{0};
    std::atomic<int> boxes_open_{0}; // a box shows the normal pointer, as the Qt one does
    std::atomic<int> repaints_{0};
    std::atomic<bool> shift_{false};
    std::condition_variable posted_cv_;
    std::deque<std::function<void()>> posted_; // under mu_
};

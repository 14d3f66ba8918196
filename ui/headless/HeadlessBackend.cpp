/*
 * Implements the test backend. Modal runs, message boxes and save-file questions take their
 * outcomes from queues the test fills beforehand, and every run, box, question and modeless show
 * is recorded for the test to read back. One mutex guards the queues and records, while the
 * wait-cursor, open-box, repaint and shift counters are atomics read without it. Scripts, box
 * handlers and posted calls run with the mutex released, so they can call back into the backend.
 * Posted calls wait until the test drains them with RunPosted, playing the user-interface thread.
 */
#include "ui/headless/HeadlessBackend.h"

#include <chrono>
#include <thread>

void HeadlessBackend::OnModal(int templateId, Script script)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Two modal runs of the same template use two registered scripts, in the order they were
    // registered.
    scripts_[templateId].push_back(std::move(script));
}

void HeadlessBackend::Answer(int answer)
{
    std::lock_guard<std::mutex> lock(mu_);
    answers_.push_back(answer);
}

void HeadlessBackend::SetBoxHandler(std::function<int(const Box&)> handler)
{
    std::lock_guard<std::mutex> lock(mu_);
    box_handler_ = std::move(handler);
}

std::vector<HeadlessBackend::Box> HeadlessBackend::Boxes() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return boxes_;
}

std::vector<std::string> HeadlessBackend::BoxTexts() const
{
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> texts;
    for (const Box& b : boxes_) texts.push_back(b.text);
    return texts;
}

int HeadlessBackend::UnexpectedBoxes() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return unexpected_;
}

void HeadlessBackend::ClearBoxes()
{
    std::lock_guard<std::mutex> lock(mu_);
    boxes_.clear();
    unexpected_ = 0;
}

std::vector<int> HeadlessBackend::ModalRuns() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return runs_;
}

int HeadlessBackend::UnscriptedRuns() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return unscripted_;
}

std::vector<HeadlessBackend::BusyRun> HeadlessBackend::BusyRuns() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return busy_;
}

void HeadlessBackend::RunBusy(Dialog& dlg, const std::function<void()>& work)
{
    dlg.OnInitDialog();
    // The work runs on a helper thread and ends the dialog with IDOK, so the dialog calls it makes
    // come from another thread, as they would on screen.
    std::thread helper([&] {
        work();
        dlg.EndDialog(IDOK);
    });
    // join waits for the work, so the texts read below are those at its end; it also keeps dlg and
    // work, captured by reference, alive for the lambda.
    helper.join();
    BusyRun run{dlg.Template().id, {}};
    for (int id : dlg.ControlIds()) run.texts.push_back(dlg.GetText(id));
    std::lock_guard<std::mutex> lock(mu_);
    busy_.push_back(std::move(run));
}

int HeadlessBackend::RunModal(Dialog& dlg)
{
    Script script;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Every run is recorded, scripted or not.
        runs_.push_back(dlg.Template().id);
        auto it = scripts_.find(dlg.Template().id);
        if (it != scripts_.end() && !it->second.empty()) {
            script = std::move(it->second.front());
            it->second.pop_front();
        }
    }
    // OnInitDialog may end the dialog itself; the script, already taken from its queue, is then
    // neither run nor counted as missing.
    dlg.OnInitDialog();
    if (!dlg.Ended()) {
        if (script) {
            script(dlg);
        } else {
            std::lock_guard<std::mutex> lock(mu_);
            ++unscripted_;
        }
    }
    // A script that leaves the dialog open, or no script, ends it with IDCANCEL, so every run
    // returns a result.
    if (!dlg.Ended()) dlg.EndDialog(IDCANCEL);
    return dlg.Result();
}

int HeadlessBackend::MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                                int buttons)
{
    std::function<int(const Box&)> handler;
    // While this count is above zero, WaitCursorShown is false; the snapshot below is taken after
    // the increment, so it sees this box as open.
    ++boxes_open_;
    Box box{text, caption, buttons, IDOK, owner};
    box.waitDepth = wait_depth_.load();
    box.waitCursorShown = WaitCursorShown();
    {
        std::lock_guard<std::mutex> lock(mu_);
        handler = box_handler_;
        if (!handler) {
            if (!answers_.empty()) {
                box.answer = answers_.front();
                answers_.pop_front();
            } else {
                // With no handler and an empty queue, MB_YESNO gets IDNO and any other buttons
                // value gets IDOK.
                box.answer = buttons == MB_YESNO ? IDNO : IDOK;
                ++unexpected_;
            }
        }
    }
    if (handler) box.answer = handler(box);
    --boxes_open_;
    std::lock_guard<std::mutex> lock(mu_);
    // A box is recorded only after it is answered, so a box opened from a handler is recorded
    // before the box that opened it.
    boxes_.push_back(box);
    return box.answer;
}

void HeadlessBackend::SetWaitCursor(bool on)
{
    if (on) {
        // Depth nests on/off pairs (two on and one off leave 1), while shows counts every on and
        // never drops.
        ++wait_depth_;
        ++wait_shows_;
    } else {
        --wait_depth_;
    }
}

void HeadlessBackend::Post(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        posted_.push_back(std::move(fn));
    }
    posted_cv_.notify_all();
}

int HeadlessBackend::RunPosted(int timeoutMs)
{
    std::deque<std::function<void()>> ready;
    {
        std::unique_lock<std::mutex> lock(mu_);
        posted_cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return !posted_.empty(); });
        // Swapping out the whole queue runs every waiting call; calls that these post themselves
        // wait for the next RunPosted.
        ready.swap(posted_);
    }
    for (auto& fn : ready)
        fn();
    return int(ready.size());
}

int HeadlessBackend::PendingPosts() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return int(posted_.size());
}

void HeadlessBackend::ShowModeless(Dialog& dlg, int)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // A repeat show of a dialog that is already up is recorded, but only the first show runs
        // OnInitDialog.
        modelessShows_.push_back(dlg.Template().id);
        // Up already: brought to the front, nothing else.
        if (std::find(modelessOpen_.begin(), modelessOpen_.end(), &dlg) != modelessOpen_.end())
            return;
        modelessOpen_.push_back(&dlg);
    }
    dlg.OnInitDialog();
}

void HeadlessBackend::CloseModeless(Dialog& dlg)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Removing a dialog that is not up does nothing, so CloseModeless after EndDialog has taken it
    // down changes nothing.
    modelessOpen_.erase(std::remove(modelessOpen_.begin(), modelessOpen_.end(), &dlg),
                        modelessOpen_.end());
}

void HeadlessBackend::DialogEnded(Dialog& dlg, int)
{
    CloseModeless(dlg); // a modeless window goes with its EndDialog
}

std::vector<int> HeadlessBackend::ModelessShows() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return modelessShows_;
}

bool HeadlessBackend::ModelessOpen(const Dialog& dlg) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return std::find(modelessOpen_.begin(), modelessOpen_.end(), &dlg) != modelessOpen_.end();
}

bool HeadlessBackend::Tick(Dialog& dlg)
{
    // OnTimer runs outside the lock, which ModelessOpen has already released.
    if (!ModelessOpen(dlg)) return false;
    dlg.OnTimer();
    return true;
}

void HeadlessBackend::AnswerSaveFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mu_);
    saveAnswers_.push_back(path);
}

std::vector<std::string> HeadlessBackend::SaveFileQuestions() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return saveQuestions_;
}

std::string HeadlessBackend::AskSaveFileName(Dialog*, const std::string& title, const std::string&)
{
    std::lock_guard<std::mutex> lock(mu_);
    saveQuestions_.push_back(title);
    // Each question's title is recorded even when the empty queue answers with an empty path.
    if (saveAnswers_.empty()) return {};
    std::string path = saveAnswers_.front();
    saveAnswers_.pop_front();
    return path;
}

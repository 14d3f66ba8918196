/*
 * Hands message boxes asked for on worker threads to the user-interface thread and blocks each
 * asker until its box is answered or dropped. It also decides when the wait cursor shows by
 * weighing wait-cursor requests against open boxes. Requests sit in a list guarded by the
 * backend's lock, and Run marks one started before showing it. DropOrphans, Close and Dismiss
 * therefore answer only requests not yet on screen, and they wake the waiting askers through the
 * same condition variable.
 */
#include "ui/BoxBroker.h"

#include <algorithm>

#include "ui/Backend.h"

int DismissedAnswer(int buttons) { return buttons == MB_YESNO ? IDNO : IDOK; }

struct BoxBroker::Request {
    Dialog* owner = nullptr;
    std::string text, caption;
    int buttons = MB_OK;
    int answer = IDOK;
    bool started = false;
    bool done = false;
};

BoxBroker::BoxBroker(std::mutex& mu, std::function<bool(const Dialog*)> canShow)
    : mu_(mu), canShow_(std::move(canShow))
{
}

int BoxBroker::Ask(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons, const Post& post, Show show)
{
    auto req = std::make_shared<Request>();
    req->owner = owner;
    req->text = text;
    req->caption = caption;
    req->buttons = buttons;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // With Dismiss(true) called twice and Dismiss(false) once, dismissDepth_ is 1, so a yes/no
        // question returns IDNO here without ever being posted.
        if (closing_ || dismissDepth_ > 0 || !canShow_(owner)) return DismissedAnswer(buttons);
        pending_.push_back(req);
    }
    // Posted outside the lock: a backend's post may take it. A box dropped meanwhile is
    // answered already and the posted call does nothing.
    post([this, req, show = std::move(show)] { Run(req, show); });
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate is checked under mu_, so an answer set by Run or DropOrphans between the post
    // and this wait is not missed.
    done_.wait(lock, [&] { return req->done; });
    pending_.erase(std::remove(pending_.begin(), pending_.end(), req), pending_.end());
    return req->answer;
}

void BoxBroker::Run(const std::shared_ptr<Request>& req, const Show& show)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (req->done) return;
        req->started = true;
    }
    const int answer = show(req->owner, req->text, req->caption, req->buttons);
    {
        std::lock_guard<std::mutex> lock(mu_);
        req->answer = answer;
        req->done = true;
    }
    done_.notify_all();
}

void BoxBroker::DropOrphans(bool all)
{
    bool any = false;
    for (auto& r : pending_) {
        if (r->started || r->done) continue;
        if (all || !canShow_(r->owner)) {
            r->answer = DismissedAnswer(r->buttons);
            r->done = true;
            any = true;
        }
    }
    if (any) done_.notify_all();
}

void BoxBroker::Close()
{
    closing_ = true;
    DropOrphans(true);
}

void BoxBroker::Dismiss(bool on)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (on) {
        ++dismissDepth_;
        DropOrphans(true);
    } else if (dismissDepth_ > 0) {
        --dismissDepth_;
    }
}

void WaitCursorState::Ask(bool on)
{
    if (on)
        ++depth_;
    else if (depth_ > 0)
        --depth_;
    Update();
}

void WaitCursorState::BoxOpen(bool open)
{
    boxesOpen_ += open ? 1 : -1;
    Update();
}

void WaitCursorState::Update()
{
    // With depth_ 2 and one box open, want is false, so the cursor comes down while the box shows
    // and goes back up when BoxOpen(false) brings boxesOpen_ to 0.
    const bool want = depth_ > 0 && boxesOpen_ == 0;
    if (want == shown_) return;
    shown_ = want;
    apply_(want);
}

#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class Dialog;

// The answer of a box nobody will see: "No" to a question, OK otherwise.
int DismissedAnswer(int buttons);

// Message boxes asked for on other threads than the GUI thread. Each is handed to the GUI
// thread and its asker waits for the answer. A box no window will show any more (its owner
// gone, the toolkit closing, or boxes dismissed for a while) is answered as dismissed at once,
// so no worker waits on a box that never comes.
class BoxBroker
{
public:
    using Show = std::function<int(Dialog* owner, const std::string& text,
                                   const std::string& caption, int buttons)>;
    using Post = std::function<void(std::function<void()>)>;
    // canShow(owner), called with mu held: whether a window exists that a box of owner
    // (nullptr: any box) may still stand over. mu is the backend's lock over its windows.
    BoxBroker(std::mutex& mu, std::function<bool(const Dialog*)> canShow);

    // Any thread but the GUI thread: post runs a call there, show shows the box there.
    int Ask(Dialog* owner, const std::string& text, const std::string& caption, int buttons,
            const Post& post, Show show);
    // With mu held, after a window went (all: every box not yet on screen).
    void DropOrphans(bool all);
    // With mu held: from now on every box is dismissed.
    void Close();
    // Takes mu. Nested: boxes are dismissed until every on has its off.
    void Dismiss(bool on);

private:
    struct Request;
    void Run(const std::shared_ptr<Request>& req, const Show& show);

    std::mutex& mu_;
    std::function<bool(const Dialog*)> canShow_;
    std::condition_variable done_;
    std::vector<std::shared_ptr<Request>> pending_;
    bool closing_ = false;
    int dismissDepth_ = 0;
};

// GUI thread only. The wait cursor shows while asked for and no box or file dialog is open:
// those are answered with the normal pointer, whoever still waits behind them.
class WaitCursorState
{
public:
    // apply(true) puts the wait cursor up, apply(false) takes it down.
    explicit WaitCursorState(std::function<void(bool)> apply) : apply_(std::move(apply)) {}
    void Ask(bool on);
    void BoxOpen(bool open);
    bool Shown() const { return shown_; }

private:
    void Update();
    std::function<void(bool)> apply_;
    int depth_ = 0;
    int boxesOpen_ = 0;
    bool shown_ = false;
};

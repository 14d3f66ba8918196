#include "ui/BoxBroker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/Backend.h"
#include "ui/Dialog.h"

namespace
{

// A GUI thread of our own: the test's thread runs what the broker posts, when it chooses to.
class FakeGui
{
public:
    FakeGui()
        : broker(mu, [this](const Dialog* owner) {
              return !live.empty() && (!owner || live.count(owner) != 0);
          })
    {
    }

    BoxBroker::Post Poster()
    {
        return [this](std::function<void()> fn) {
            std::lock_guard<std::mutex> lock(queueMu);
            queue.push_back(std::move(fn));
            queued.notify_all();
        };
    }

    // Waits until n calls are posted.
    bool WaitPosted(size_t n)
    {
        std::unique_lock<std::mutex> lock(queueMu);
        return queued.wait_for(lock, std::chrono::seconds(10), [&] { return queue.size() >= n; });
    }

    void RunPosted()
    {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard<std::mutex> lock(queueMu);
            calls.swap(queue);
        }
        for (auto& fn : calls) fn();
    }

    std::future<int> AskFromWorker(Dialog* owner, std::string text, int buttons, int answer)
    {
        return std::async(std::launch::async, [=, this] {
            return broker.Ask(owner, text, "Caption", buttons, Poster(),
                              [this, answer](Dialog*, const std::string& t, const std::string&,
                                             int) {
                                  shown.push_back(t);
                                  return answer;
                              });
        });
    }

    void Open(const Dialog* d)
    {
        std::lock_guard<std::mutex> lock(mu);
        live.insert(d);
    }
    void Gone(const Dialog* d)
    {
        std::lock_guard<std::mutex> lock(mu);
        live.erase(d);
        broker.DropOrphans(false);
    }

    std::mutex mu;
    std::set<const Dialog*> live;
    BoxBroker broker;
    std::vector<std::string> shown; // the GUI thread's boxes

private:
    std::mutex queueMu;
    std::condition_variable queued;
    std::deque<std::function<void()>> queue;
};

// Whether the asker got its answer; one that did not is released, so the test fails
// instead of hanging on the asker's thread.
bool Ready(FakeGui& gui, std::future<int>& f)
{
    if (f.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    std::lock_guard<std::mutex> lock(gui.mu);
    gui.broker.Close();
    return false;
}

DialogTemplate Empty(int id)
{
    DialogTemplate t;
    t.id = id;
    return t;
}
const DialogTemplate kMain = Empty(100);
const DialogTemplate kChild = Empty(101);

} // namespace

TEST(BoxBroker, AWorkersBoxIsShownOnTheGuiThreadAndItsAnswerReturned)
{
    FakeGui gui;
    Dialog main(kMain);
    gui.Open(&main);
    std::future<int> answer = gui.AskFromWorker(&main, "Restart the modem?", MB_YESNO, IDYES);
    ASSERT_TRUE(gui.WaitPosted(1));
    EXPECT_TRUE(gui.shown.empty()) << "shown before the GUI thread ran it";
    gui.RunPosted();
    ASSERT_TRUE(Ready(gui, answer));
    EXPECT_EQ(answer.get(), IDYES);
    EXPECT_EQ(gui.shown, std::vector<std::string>{"Restart the modem?"});
}

// A box that no window can show any more is answered as dismissed and never shown:
// "No" to a question, OK to a notice.
TEST(BoxBroker, BoxesNoWindowCanShowAreDismissed)
{
    struct Case {
        const char* what;
        int buttons;
        int expected;
    };
    for (const Case& c : {Case{"question", MB_YESNO, IDNO}, Case{"notice", MB_OK, IDOK}}) {
        SCOPED_TRACE(c.what);
        {
            FakeGui gui; // no window at all
            std::future<int> f = gui.AskFromWorker(nullptr, "x", c.buttons, IDYES);
            ASSERT_TRUE(Ready(gui, f));
            EXPECT_EQ(f.get(), c.expected);
        }
        {
            // The owner went while its box waited to be shown; the main window still stands.
            FakeGui gui;
            Dialog main(kMain), child(kChild);
            gui.Open(&main);
            gui.Open(&child);
            std::future<int> f = gui.AskFromWorker(&child, "x", c.buttons, IDYES);
            ASSERT_TRUE(gui.WaitPosted(1));
            gui.Gone(&child);
            ASSERT_TRUE(Ready(gui, f));
            EXPECT_EQ(f.get(), c.expected);
            gui.RunPosted(); // the posted call comes late and shows nothing
            EXPECT_TRUE(gui.shown.empty());
        }
        {
            // Closing answers what waits and what comes after.
            FakeGui gui;
            Dialog main(kMain);
            gui.Open(&main);
            std::future<int> waiting = gui.AskFromWorker(&main, "x", c.buttons, IDYES);
            ASSERT_TRUE(gui.WaitPosted(1));
            {
                std::lock_guard<std::mutex> lock(gui.mu);
                gui.broker.Close();
            }
            ASSERT_TRUE(Ready(gui, waiting));
            EXPECT_EQ(waiting.get(), c.expected);
            std::future<int> later = gui.AskFromWorker(&main, "x", c.buttons, IDYES);
            ASSERT_TRUE(Ready(gui, later));
            EXPECT_EQ(later.get(), c.expected);
            gui.RunPosted();
            EXPECT_TRUE(gui.shown.empty());
        }
    }
}

TEST(BoxBroker, DismissingNestsAndABoxOnScreenIsLeftToTheUser)
{
    FakeGui gui;
    Dialog main(kMain);
    gui.Open(&main);

    // A box already on screen is answered by the user, not dismissed under them.
    std::atomic<bool> onScreen{false}, release{false};
    std::future<int> shown = std::async(std::launch::async, [&] {
        return gui.broker.Ask(&main, "on screen", "", MB_YESNO, gui.Poster(),
                              [&](Dialog*, const std::string&, const std::string&, int) {
                                  onScreen = true;
                                  while (!release) std::this_thread::yield();
                                  return IDYES;
                              });
    });
    ASSERT_TRUE(gui.WaitPosted(1));
    std::thread guiThread([&] { gui.RunPosted(); });
    while (!onScreen) std::this_thread::yield();

    gui.broker.Dismiss(true);
    gui.broker.Dismiss(true);
    std::future<int> during = gui.AskFromWorker(&main, "during", MB_YESNO, IDYES);
    ASSERT_TRUE(Ready(gui, during));
    EXPECT_EQ(during.get(), IDNO);
    gui.broker.Dismiss(false);
    std::future<int> stillDuring = gui.AskFromWorker(&main, "still", MB_YESNO, IDYES);
    ASSERT_TRUE(Ready(gui, stillDuring));
    EXPECT_EQ(stillDuring.get(), IDNO);
    EXPECT_EQ(shown.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    release = true;
    guiThread.join();
    ASSERT_TRUE(Ready(gui, shown));
    EXPECT_EQ(shown.get(), IDYES);

    gui.broker.Dismiss(false);
    gui.broker.Dismiss(false); // one off too many changes nothing
    std::future<int> after = gui.AskFromWorker(&main, "after", MB_YESNO, IDYES);
    ASSERT_TRUE(gui.WaitPosted(1));
    gui.RunPosted();
    ASSERT_TRUE(Ready(gui, after));
    EXPECT_EQ(after.get(), IDYES);
    EXPECT_EQ(gui.shown, std::vector<std::string>{"after"});
}

TEST(WaitCursorState, ShowsWhileAskedForAndNoBoxIsOpen)
{
    std::vector<bool> applied;
    WaitCursorState cursor([&](bool on) { applied.push_back(on); });
    cursor.Ask(true);
    cursor.Ask(true);
    cursor.BoxOpen(true); // the box is answered with the normal pointer
    cursor.BoxOpen(false);
    cursor.Ask(false);
    EXPECT_TRUE(cursor.Shown()) << "one ask is still out";
    cursor.Ask(false);
    cursor.Ask(false); // more offs than ons change nothing
    cursor.BoxOpen(true);
    cursor.Ask(true); // asked while a box is open: comes up when the box goes
    EXPECT_FALSE(cursor.Shown());
    cursor.BoxOpen(false);
    EXPECT_EQ(applied, (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(cursor.Shown());
}

#pragma once
#include <functional>
#include <string>

class Dialog;

// Message box buttons and answers, with the classic values.
enum MessageBoxButtons { MB_OK = 0, MB_YESNO = 4 };
enum DialogResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Shown when a message box has no caption.
inline constexpr const char* kAppName = "TelvarionPC";

// What renders dialogs: Qt for the program, a scripted recorder for tests.
class Backend {
public:
    virtual ~Backend() = default;
    // Runs dlg modally on the calling (user-interface) thread; returns the EndDialog result.
    virtual int RunModal(Dialog& dlg) = 0;
    // Runs work on a helper thread while dlg runs modally on the calling thread, whose event
    // loop goes on painting and answering; dlg ends when work returns, and so does the call.
    virtual void RunBusy(Dialog& dlg, const std::function<void()>& work);
    // User-interface thread. Shows dlg and returns at once; the rest of the program stays
    // usable (also a modal window it was opened from). While it shows, dlg.OnTimer() runs on
    // that thread every timerMs (0: never). dlg.EndDialog takes the window down; before dlg
    // goes, its owner calls CloseModeless, which takes it down at once. The default shows
    // nothing: OnInitDialog only.
    virtual void ShowModeless(Dialog& dlg, int timerMs);
    virtual void CloseModeless(Dialog&) {}
    // User-interface thread. Asks for the name of a file to write (the desktop's own file
    // dialog); "" when the user cancelled. suggested: a file name or path to start from.
    virtual std::string AskSaveFileName(Dialog* owner, const std::string& title,
                                        const std::string& suggested)
    {
        return {};
    }
    // Control `id` of dlg changed (any thread). The backend redraws on its own thread.
    virtual void ControlChanged(Dialog& dlg, int id) = 0;
    // dlg.EndDialog was called (any thread).
    virtual void DialogEnded(Dialog& dlg, int result) = 0;
    // Explicit repaint request (the protocol repaints during long reads).
    virtual void Repaint(Dialog&) {}
    // Any thread; blocks until answered. caption "" means the application name. The box is
    // answered with the normal pointer, also while a wait cursor is up; that comes back after.
    virtual int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                           int buttons) = 0;
    // While on (calls nest), boxes asked for by threads other than the user-interface thread
    // are not shown: those waiting and those to come are answered IDNO / IDOK at once. Turn it
    // on around joining a thread that may wait for a box only the joining thread could show.
    virtual void DismissThreadBoxes(bool on) {}
    // Wait cursor: depth-counted by the caller through WaitCursor below.
    virtual void SetWaitCursor(bool on) = 0;
    virtual bool IsShiftDown() = 0;
    // Any thread: runs fn later on the user-interface thread, between events. A backend
    // without an event loop (the terminal's) drops it.
    virtual void Post(std::function<void()> fn) {}
};

Backend& CurrentBackend();
void SetBackend(Backend* backend); // the program's main() and test fixtures

// Convenience wrappers on the current backend.
int ShowMessage(Dialog* owner, const std::string& text, const std::string& caption = "",
                int buttons = MB_OK);

// Remembers the cursor and shows the wait cursor; RestoreCursor (or destruction) puts it back.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    void Restore();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_ = true;
};

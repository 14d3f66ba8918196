#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Backend.h"

// The dialog toolkit in a terminal: the command-line tool shows no dialogs, and each message
// box of the window's code becomes a line of output, answered as the user who typed the
// command would (Yes to the question of the command asked for).
class ConsoleBackend : public Backend {
public:
    struct Message {
        std::string text;    // line breaks as "\n"
        std::string caption; // as given ("" = the application name)
        bool error = false;
    };

    // When echo is set, every message is printed on stdout at once (human output).
    explicit ConsoleBackend(bool echo) : echo_(echo) {}

    // How progress shows: not at all, one line rewritten in place, or one JSON object a line.
    enum class ProgressOutput { None, Line, Json };
    void SetProgressOutput(ProgressOutput out, std::FILE* to = stdout);
    // The progress line as the terminal shows it: "<status> [#####.....] pos/max".
    static std::string ProgressLine(const std::string& status, int lo, int hi, int pos);

    std::vector<Message> Messages() const;
    bool SawError() const;

    // The next modal run of templateId is driven by driver (the command's part of the user)
    // after OnInitDialog; without one a modal run ends at once as cancelled.
    void OnModal(int templateId, std::function<void(Dialog&)> driver);
    int RunModal(Dialog& dlg) override;
    // A progress bar (with the status line the dialog set last) is drawn on the terminal.
    void ControlChanged(Dialog& dlg, int id) override;
    void DialogEnded(Dialog&, int) override {}
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons) override;
    void SetWaitCursor(bool) override {}
    bool IsShiftDown() override { return false; }

private:
    void EndProgressLine();

    std::map<int, std::function<void(Dialog&)>> drivers_;
    bool echo_;
    ProgressOutput progress_ = ProgressOutput::None;
    std::FILE* progressTo_ = stdout;
    std::string status_;   // the text a dialog set last on a static
    std::string lastLine_; // the progress line on the terminal now; "" none

    mutable std::mutex mu_;
    std::vector<Message> messages_;
};

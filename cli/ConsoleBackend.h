#pragma once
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

    std::vector<Message> Messages() const;
    bool SawError() const;

    int RunModal(Dialog& dlg) override;
    void ControlChanged(Dialog&, int) override {}
    void DialogEnded(Dialog&, int) override {}
    int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   int buttons) override;
    void SetWaitCursor(bool) override {}
    bool IsShiftDown() override { return false; }

private:
    bool echo_;
    mutable std::mutex mu_;
    std::vector<Message> messages_;
};

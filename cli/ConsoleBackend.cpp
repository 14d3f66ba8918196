#include "cli/ConsoleBackend.h"

#include <cstdio>

#include "ui/Dialog.h"

namespace {
std::string PlainLines(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// The settings dialogs' failures, shown with "Attention" or without a caption.
bool IsSettingsFailure(const std::string& text)
{
    return text == "APN configuration Error" || text == "Configuration Error" ||
           text == "SN configuration Error" || text.find("cannot contain line breaks") != std::string::npos;
}

// Message boxes that tell of a failure: the caption "ERROR", and the few failures the window
// shows without one.
bool IsFailure(const std::string& text, const std::string& caption)
{
    return caption == "ERROR" || text == "Error" || text == "Error opening Com Port" ||
           text == "Telvarion Error" || IsSettingsFailure(text);
}
} // namespace

std::vector<ConsoleBackend::Message> ConsoleBackend::Messages() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return messages_;
}

bool ConsoleBackend::SawError() const
{
    std::lock_guard<std::mutex> lock(mu_);
    for (const Message& m : messages_)
        if (m.error) return true;
    return false;
}

int ConsoleBackend::RunModal(Dialog& dlg)
{
    // No dialog is shown in a terminal; a modal run ends as cancelled.
    dlg.OnInitDialog();
    if (!dlg.Ended()) dlg.EndDialog(IDCANCEL);
    return dlg.Result();
}

int ConsoleBackend::MessageBox(Dialog*, const std::string& text, const std::string& caption,
                               int buttons)
{
    Message m{PlainLines(text), caption, IsFailure(text, caption)};
    {
        std::lock_guard<std::mutex> lock(mu_);
        messages_.push_back(m);
    }
    if (echo_ && buttons != MB_YESNO) { // the question answers itself: the user asked
        std::FILE* f = m.error ? stderr : stdout;
        std::fprintf(f, "%s\n", m.text.c_str());
        std::fflush(f);
    }
    return buttons == MB_YESNO ? IDYES : IDOK;
}

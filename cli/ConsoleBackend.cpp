/*
 * Runs the window's dialog code in a terminal. Modal dialogs are never shown: each one is run by a
 * driver the command registered with OnModal, or it ends as cancelled. Message boxes are recorded,
 * flagged as failures or not, optionally echoed, and answered Yes or OK. Progress-bar changes
 * become a line rewritten in place or one JSON event each, labelled with the text a label control
 * set last. drivers_, messages_, status_ and the progress line are read and written under mu_, and
 * an open progress line is ended with a newline before a message box or when a modal run finishes.
 */
#include "cli/ConsoleBackend.h"

#include <cstdio>

#include "cli/Json.h"
#include "ui/Dialog.h"

namespace {
// Drops a '\r' only when a '\n' follows it, so "a\r\nb" becomes "a\nb" while a lone '\r' stays.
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
    // This flag decides whether an echoed message goes to stderr or stdout, and whether SawError
    // reports the run as failed.
    return caption == "ERROR" || text == "Error" || text == "Error opening Com Port" ||
           text == "Telvarion Error" || IsSettingsFailure(text) ||
           text.find("Process canceled") != std::string::npos;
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

// A second registration for the same template replaces the first one.
void ConsoleBackend::OnModal(int templateId, std::function<void(Dialog&)> driver)
{
    std::lock_guard<std::mutex> lock(mu_);
    drivers_[templateId] = std::move(driver);
}

int ConsoleBackend::RunModal(Dialog& dlg)
{
    // No dialog is shown in a terminal: a command drives it, or the run ends as cancelled.
    std::function<void(Dialog&)> driver;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // The driver is taken out of the map, so it serves one modal run only; a later run of the
        // same template ends cancelled unless it is registered again.
        auto it = drivers_.find(dlg.Template().id);
        if (it != drivers_.end()) {
            driver = std::move(it->second);
            drivers_.erase(it);
        }
    }
    dlg.OnInitDialog();
    // OnInitDialog may already have ended the dialog, in which case the driver is skipped.
    if (driver && !dlg.Ended()) driver(dlg);
    // Anything the driver left open counts as cancelled, so RunModal never waits for input.
    if (!dlg.Ended()) dlg.EndDialog(IDCANCEL);
    {
        std::lock_guard<std::mutex> lock(mu_);
        EndProgressLine();
    }
    return dlg.Result();
}

void ConsoleBackend::SetProgressOutput(ProgressOutput out, std::FILE* to)
{
    std::lock_guard<std::mutex> lock(mu_);
    progress_ = out;
    progressTo_ = to ? to : stdout;
}

std::string ConsoleBackend::ProgressLine(const std::string& status, int lo, int hi, int pos)
{
    constexpr int kWidth = 23;
    const int span = hi > lo ? hi - lo : 1;
    // span is at least 1, so an empty or inverted range cannot divide by zero, and the product is
    // taken in long long. Example: lo 0, hi 100, pos 50 gives 50*23/100 = 11 '#' and 12 '.',
    // followed by "50/100".
    const int filled = int((long long)(pos - lo) * kWidth / span);
    std::string line = status.empty() ? std::string() : status + " ";
    line += '[';
    for (int i = 0; i < kWidth; ++i) line += i < filled ? '#' : '.';
    line += "] " + std::to_string(pos - lo) + "/" + std::to_string(hi - lo);
    return line;
}

void ConsoleBackend::EndProgressLine()
{
    // Only Line mode sets lastLine_, so in the other modes there is nothing to end.
    if (lastLine_.empty()) return;
    std::fputc('\n', progressTo_);
    std::fflush(progressTo_);
    lastLine_.clear();
}

void ConsoleBackend::ControlChanged(Dialog& dlg, int id)
{
    if (!dlg.HasControl(id)) return;
    const ControlState s = dlg.State(id);
    std::lock_guard<std::mutex> lock(mu_);
    if (s.tmpl.kind == ControlKind::Label) {
        // An empty label does not clear the status, so the last non-empty text keeps labelling the
        // bar.
        if (!s.text.empty()) status_ = PlainLines(s.text);
        return;
    }
    if (s.tmpl.kind != ControlKind::Progress || !s.visible || progress_ == ProgressOutput::None)
        return;
    // In JSON mode every change is printed, even a repeated one, unlike Line mode.
    if (progress_ == ProgressOutput::Json) {
        JsonWriter j;
        j.BeginObject();
        j.String("event", "progress");
        j.String("status", status_);
        j.Number("min", s.rangeLo);
        j.Number("max", s.rangeHi);
        j.Number("pos", s.pos);
        j.EndObject();
        std::fprintf(progressTo_, "%s\n", j.Text().c_str());
        std::fflush(progressTo_);
        return;
    }
    const std::string line = ProgressLine(status_, s.rangeLo, s.rangeHi, s.pos);
    if (line == lastLine_) return;
    // One line rewritten in place; a shorter one must not leave the longer one's tail.
    const size_t pad = lastLine_.size() > line.size() ? lastLine_.size() - line.size() : 0;
    std::fprintf(progressTo_, "\r%s%s", line.c_str(), std::string(pad, ' ').c_str());
    std::fflush(progressTo_);
    lastLine_ = line;
}

int ConsoleBackend::MessageBox(Dialog*, const std::string& text, const std::string& caption,
                               int buttons)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        EndProgressLine();
    }
    // Failure is judged on the raw text, before PlainLines converts its line ends.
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
    // The answer depends only on whether buttons is MB_YESNO: Yes for that, OK for everything
    // else.
    return buttons == MB_YESNO ? IDYES : IDOK;
}

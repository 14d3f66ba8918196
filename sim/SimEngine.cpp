// The cellular engine that answers once the modem's application has ended: AT commands and
// the over-the-air installation with its trace.
#include <cctype>

#include "sim/SimModem.h"

namespace {
// The upper-cased copy is used only for matching. The parameters are taken from the original line,
// so their case is kept.
std::string Upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Comma-separated parameters; a quoted one loses its quotes and may hold commas.
std::vector<std::string> SplitParams(std::string_view s)
{
    // The list starts with one empty parameter, so an empty string gives one. Example: a,"b,c"
    // gives "a" and "b,c". An unclosed quote takes in the rest of the line.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        else if (c == ',' && !quoted) out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// AT^SJOTAP= is accepted only with exactly this many parameters.
constexpr int kOtapParams = 11;
} // namespace

SimModem::Reply SimModem::Engine(const std::string& line)
{
    // Only AT commands reach the engine's interpreter; other text goes unanswered.
    const std::string cmd = Upper(line);
    if (cmd.rfind("AT", 0) != 0) return {};
    const Reply ok{{"\r\nOK\r\n"}};
    const Reply error{{"\r\nERROR\r\n"}};
    if (cmd == "AT") return ok;
    if (cmd.rfind("AT^SJOTAP=", 0) == 0) {
        // Ten is the length of "AT^SJOTAP=".
        std::vector<std::string> params = SplitParams(std::string_view(line).substr(10));
        if (params.size() != kOtapParams || state_.otap == OtapScript::RefuseL1) return error;
        state_.otapParams = std::move(params);
        return ok;
    }
    if (cmd == "AT^SJOTAP") {
        // Starting needs stored parameters and is refused once started. FinishReboot clears
        // otapStarted_.
        if (state_.otapParams.empty() || otapStarted_ || state_.otap == OtapScript::RefuseL2)
            return error;
        otapStarted_ = true;
        Reply r = ok;
        // With the trace off, the trace is sent later, when AT^SCFG switches it on.
        if (otapTrace_) {
            Reply trace = OtapTrace();
            r.insert(r.end(), trace.begin(), trace.end());
        }
        return r;
    }
    if (cmd == "AT^SCFG=\"TRACE/SYSLOG/OTAP\",\"1\"") {
        if (state_.otap == OtapScript::RefuseL3) return error;
        const bool wasOn = otapTrace_;
        otapTrace_ = true;
        Reply r{{"\r\nOK\r\nOTAP.OUT STARTED\r\n"}};
        // The trace is sent only when switching on starts it; switching on again while it is on
        // repeats nothing.
        if (otapStarted_ && !wasOn) {
            Reply trace = OtapTrace();
            r.insert(r.end(), trace.begin(), trace.end());
        }
        return r;
    }
    if (cmd == "AT^SCFG=\"TRACE/SYSLOG/OTAP\",\"0\"") {
        otapTrace_ = false;
        return ok;
    }
    return error;
}

// The installation's trace, once it runs and its output is switched on.
SimModem::Reply SimModem::OtapTrace()
{
    const int step = state_.otapStepMs;
    Reply r;
    auto line = [&](const char* text) { r.push_back({text, step}); };
    switch (state_.otap) {
    case OtapScript::Success:
        line("OTAP: connecting to the descriptor server\r\n");
        line("OTAP: downloading descriptor\r\n");
        line("Transfer finished.\r\n");
        line("OTAP: downloading application\r\n");
        line("Transfer finished.\r\n");
        line("OTAP: installing application\r\n");
        line("Reboot now\r\n");
        // HandleLine then starts a reboot, counted as an update, once this reply has left the
        // line.
        rebootAfterReply_ = true;
        break;
    case OtapScript::Failed:
        line("OTAP: connecting to the descriptor server\r\n");
        line("OTAP: downloading descriptor\r\n");
        line("OTAP: operation failed\r\n");
        break;
    case OtapScript::Error:
        line("OTAP: connecting to the descriptor server\r\n");
        line("ERROR: descriptor not found\r\n");
        break;
    case OtapScript::Silent:
    case OtapScript::RefuseL1:
    case OtapScript::RefuseL2:
    case OtapScript::RefuseL3:
        break;
    }
    return r;
}

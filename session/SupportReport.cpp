/*
 * Turns the session record into plain-text state lines and builds the support report from them.
 * SupportReport appends "Label: value" lines in sections: program and OS, connection,
 * configuration as read, state, the signal history in elapsed session time, and the diagnostic
 * log. Each log entry goes through DebugOut's masking before OneLine folds it onto one line. An
 * empty record text reads as "(not read)".
 */
#include "session/SupportReport.h"

#include <chrono>
#include <ctime>

#include "platform/LocalTime.h"
#include "platform/SerialPort.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "res/Version.h"
#include "session/DeviceSession.h"

namespace {

std::string Value(std::string_view v)
{
    // Empty means the modem never answered that field; the text is copied otherwise.
    return v.empty() ? "(not read)" : std::string(v);
}

std::string LocalDateTime()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    const std::tm tm = LocalTime(now);
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S %z", &tm);
    return buf;
}

std::string Elapsed(int64_t ms)
{
    // A negative duration shows as 0. Example: 3725000 ms gives s 3725, "1:02:05"; 65000 ms gives
    // "1:05".
    const long long s = ms < 0 ? 0 : ms / 1000;
    if (s >= 3600) return Text::Format("%lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
    return Text::Format("%lld:%02lld", s / 60, s % 60);
}

std::string RoleText(int mode)
{
    if (mode == 1) return "SERVER (base)";
    if (mode == 2) return "CLIENT (rover)";
    return "(not read)";
}

std::string PositionText(const DeviceSession& s)
{
    // Only when both the mode and the source are empty does the position count as not read.
    if (s.m_GpsMode.view().empty() && s.m_GpsSource.view().empty()) return "(not read)";
    if (s.m_GpsMode == "MANUAL")
        return Text::Format("MANUAL, latitude %s, longitude %s", s.m_GpsLatitude.c_str(),
                            s.m_GpsLongitude.c_str());
    std::string out = Value(s.m_GpsSource.view());
    if (!s.m_GpsMode.view().empty()) out += ", " + std::string(s.m_GpsMode.view());
    if (!s.m_GpsPort.view().empty()) out += ", receiver port " + std::string(s.m_GpsPort.view());
    return out;
}

} // namespace

std::string SpeedText(const DeviceSession& s)
{
    const int index = s.m_BaudIndex.load();
    // A negative index means the speed search has not found a rate yet.
    if (index < 0) return "not found yet";
    return Text::Format("%d bit/s", BaudRateOf(index));
}

std::string SimApnText(const DeviceSession& s)
{
    // Zero poll turns means the SIM and APN fields hold no answer yet.
    if (s.m_Connected.load() == 0 || s.m_PollTurns.load() == 0) return "not polled yet";
    const int sim = s.m_SimState.load();
    // Only 0 and 5 have names; any other value is shown raw, for example 3 gives "SIM registering
    // (3)".
    const std::string simText = sim == 0   ? "No SIM"
                                : sim == 5 ? "SIM ready"
                                           : Text::Format("SIM registering (%d)", sim);
    return simText + ", " + (s.m_ApnState.load() == 0 ? "APN not ready" : "APN ready");
}

std::string CasterLinkText(const DeviceSession& s)
{
    if (s.m_Connected.load() == 0) return "no modem";
    // In mode 1 the stream state is not consulted.
    if (s.m_Mode.load() == 1) return "base: uploads, no caster link";
    return s.m_StreamState.load() == 1 ? "connected" : "not connected";
}

std::string SignalLevelText(int level)
{
    switch (level) {
    case -1: return "-1 (none)";
    case 0: return "0 (no service)";
    case 1:
    case 2:
    case 3:
    case 4: return Text::Format("%d of 4", level);
    default: return Text::Format("%d (unknown)", level);
    }
}

std::string PortText(const DeviceSession& s)
{
    const int com = s.m_ComPort.load();
    // Zero or negative means no port is open.
    if (com <= 0) return "none";
    std::string out = Text::Format("COM%d", com);
    if (!s.m_ComDevice.empty()) out += " (" + s.m_ComDevice + ")";
    return out;
}

std::string OneLine(std::string_view text)
{
    // Masking runs before the folding, so it sees the text with its line ends.
    const std::string masked = DebugOut::Masked(text);
    std::string out;
    out.reserve(masked.size());
    // Each run of CR and LF becomes one blank, and none is added at the start. Example:
    // "\r\nDEVICE?\r\n" gives "DEVICE?" once the trailing blank is trimmed.
    for (char c : masked) {
        if (c != '\r' && c != '\n')
            out += c;
        else if (!out.empty() && out.back() != ' ')
            out += ' '; // a command's leading CR LF ("\r\nDEVICE?") is no line of its own
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string MaskedLogLine(const DebugOut::Entry& e)
{
    return DebugOut::StampText(e.unixMs) + " " + OneLine(e.text);
}

std::string SupportReport(const DeviceSession& s, const std::vector<DebugOut::Entry>& log)
{
    std::string r;
    const auto line = [&r](const std::string& label, const std::string& value) {
        r += label;
        r += ": ";
        r += value;
        r += '\n';
    };
    r += "TelvarionPC support report\n";
    line("Written", LocalDateTime());
    line("Program", std::string("TelvarionPC ") + kProgramVersion);
    line("OS", OsDescription());
    r += "\n[Connection]\n";
    line("Port", PortText(s));
    line("Speed", SpeedText(s));
    line("Modem", s.m_Connected.load() ? "connected" : "not connected");
    r += "\n[Modem configuration as read]\n";
    line("Role", RoleText(s.m_Mode.load()));
    line("Serial number", Value(s.m_SerialNumber.view()));
    line("Firmware", Value(s.m_FirmwareVersion.view()));
    line("IMEI", Value(s.m_Imei.view()));
    line("Position source", PositionText(s));
    line("APN", Value(s.m_ApnName.view()));
    r += "\n[State]\n";
    line("SIM / APN", SimApnText(s));
    line("Signal level", SignalLevelText(s.m_SignalLevel.load()));
    line("Caster link", CasterLinkText(s));

    r += "\n[Signal history] (session time m:ss)\n";
    // Runs hands back a copy taken under the history's mutex, so the loop works on a fixed set.
    const std::vector<SignalHistory::Run> runs = s.m_SignalHistory.Runs();
    if (runs.empty()) r += "no samples\n";
    // Times are shown relative to the first run, so the history starts at 0:00.
    const int64_t origin = runs.empty() ? 0 : runs.front().fromMs;
    for (const SignalHistory::Run& run : runs) {
        const std::string from = Elapsed(run.fromMs - origin);
        // A run seen on one turn only shows a single time instead of a range.
        if (run.gap)
            r += from + "  modem lost\n";
        else if (run.toMs == run.fromMs)
            r += from + "  level " + SignalLevelText(run.level) + "\n";
        else
            r += from + " - " + Elapsed(run.toMs - origin) + "  level " +
                 SignalLevelText(run.level) + "\n";
    }

    r += "\n[Diagnostic log] (passwords masked)\n";
    for (const DebugOut::Entry& e : log)
        r += MaskedLogLine(e) + "\n";
    return r;
}

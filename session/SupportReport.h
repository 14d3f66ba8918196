#pragma once
#include <string>
#include <vector>

#include "platform/DebugOut.h"

struct DeviceSession;

// The session's state in words, as the diagnostics window and the report show it. They read
// only the record's atomics, so any thread may call them while the worker runs.
std::string SpeedText(const DeviceSession& s);
std::string SimApnText(const DeviceSession& s);
std::string CasterLinkText(const DeviceSession& s);
std::string SignalLevelText(int level);
// "COM3 (/dev/ttyUSB0)", or "none" before a session.
std::string PortText(const DeviceSession& s);

// A log text as it may leave the process, on one line: masked, line ends inside it become
// blanks, none at its ends.
std::string OneLine(std::string_view text);
// One diagnostic-log entry as it may leave the process: its time, then OneLine of its text.
std::string MaskedLogLine(const DebugOut::Entry& e);

// The plain-text report for support: program version, OS, port and device, speed, the
// modem's configuration as read, the state, the signal history and the masked diagnostic
// log. Passwords never appear in it. The caller holds the worker paused (the record's texts).
std::string SupportReport(const DeviceSession& s, const std::vector<DebugOut::Entry>& log);

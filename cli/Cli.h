#pragma once
#include <string>
#include <vector>

class Clock;
class SerialPort;

// What the tool works through; left null, the system's port (mapping COM n in the program
// directory) and clock. Tests give a memory line and virtual time.
struct CliEnvironment {
    SerialPort* port = nullptr;
    Clock* clock = nullptr;
};

// telvarion-cli: the window's modem work from a terminal. Returns the exit status:
// 0 success, 1 the modem or the caster failed, 2 wrong usage.
int RunCli(const std::vector<std::string>& args, const CliEnvironment& env = {});

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

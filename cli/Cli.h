#pragma once
#include <string>
#include <vector>

// telvarion-cli: the window's modem work from a terminal. Returns the exit status:
// 0 success, 1 the modem or the caster failed, 2 wrong usage.
int RunCli(const std::vector<std::string>& args);

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

#pragma once
#include <string>
#include <string_view>
#include <vector>

// The diagnostic channel. Texts are kept exactly as written ("m_Reading=TRUE\r\n", ...) in a
// ring buffer that tests read; on request they go to stderr or a log file as Masked() gives them.
namespace DebugOut {
void Write(std::string_view text);
// printf-style convenience: Writef("OK CMD: %s", line)
void Writef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> Lines(); // oldest first, exact
// A text as it may leave the process: in every line that sends a password (caster and IBSS
// credentials of "#CONNECT" and "#LIST", "PASSWORD", the relay's "#SETBRD", the engine's
// "AT^SJOTAP=") the password and anything after it on the line is "****" ("user:****").
std::string Masked(std::string_view text);
bool Contains(std::string_view text); // some entry equals text exactly
int Count(std::string_view text);     // entries equal to text
void Clear();
void SetCapacity(size_t entries); // default 4096
void SetStderr(bool on);
bool SetLogFile(const std::string& path); // empty path closes it
} // namespace DebugOut

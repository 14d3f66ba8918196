#pragma once
#include <string>
#include <string_view>
#include <vector>

// The diagnostic channel. Texts are kept exactly as written ("m_Reading=TRUE\r\n", ...):
// in a ring buffer that tests read, and on request on stderr or in a log file.
namespace DebugOut {
void Write(std::string_view text);
// printf-style convenience: Writef("OK CMD: %s", line)
void Writef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::vector<std::string> Lines(); // oldest first
bool Contains(std::string_view text); // some entry equals text exactly
int Count(std::string_view text);     // entries equal to text
void Clear();
void SetCapacity(size_t entries); // default 4096
void SetStderr(bool on);
bool SetLogFile(const std::string& path); // empty path closes it
} // namespace DebugOut

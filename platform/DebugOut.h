#pragma once
#include <cstdint>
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
// A ring entry with when it was written (wall clock, ms since the epoch: the time a support
// reader compares with the user's own) and its number (1, 2, ... for the process's life).
struct Entry {
    uint64_t seq = 0;
    int64_t unixMs = 0;
    std::string text; // exact
};
// The entries still in the ring numbered after `seq`, oldest first: a reader keeps the last
// number it saw and asks only for what came since.
std::vector<Entry> EntriesAfter(uint64_t seq);
uint64_t LastSeq(); // the number of the newest entry written (0: none yet)
// "HH:MM:SS.mmm" in local time.
std::string StampText(int64_t unixMs);
// A text as it may leave the process: in every line that sends a password (caster and IBSS
// credentials of "#CONNECT" and "#LIST", "PASSWORD", the relay's "#SETBRD", the engine's
// "AT^SJOTAP=") the password and anything after it on the line is "****" ("user:****"); so
// are the modem's replies that carry one ("#GETCFG," the APN's, "ADDRSERVER," the caster's).
std::string Masked(std::string_view text);
bool Contains(std::string_view text); // some entry equals text exactly
int Count(std::string_view text);     // entries equal to text
void Clear();
void SetCapacity(size_t entries); // default 4096
void SetStderr(bool on);
bool SetLogFile(const std::string& path); // empty path closes it
} // namespace DebugOut

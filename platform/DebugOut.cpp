/*
 * Keeps every diagnostic text, exact and numbered, in one process-wide ring under a single mutex,
 * and sends a masked copy to the system sink, stderr or a log file when any of them is on. Write
 * appends the entry and drops the oldest entries beyond the capacity before it masks anything.
 * Readers such as Lines, EntriesAfter and Count copy out under the same lock. Masked goes line by
 * line through MaskLine, which finds where each known command or reply puts a password and cuts
 * the line there.
 */
#include "platform/DebugOut.h"

#include "platform/DebugSink.h"
#include "platform/LocalTime.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <ctime>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {
using DebugOut::Entry;

// State shared by all calls; each member is read and written only while mu is held.
struct Channel {
    std::mutex mu;
    std::deque<Entry> ring;
    uint64_t seq = 0;
    // Entries kept in the ring; SetCapacity never lets this fall below 1.
    size_t capacity = 4096;
    bool to_stderr = false;
    FILE* file = nullptr;
};

Channel& Ch()
{
    static Channel ch;
    return ch;
}

constexpr std::string_view kMask = "****";
constexpr size_t kNone = std::string_view::npos;

// Where the n-th comma after `from` ends, or kNone.
size_t AfterCommas(std::string_view line, size_t from, int n)
{
    // With n = 0, from comes back unchanged; a comma missing at any step gives kNone.
    for (; n > 0; --n) {
        from = line.find(',', from);
        if (from == kNone) return kNone;
        ++from;
    }
    return from;
}

// One line without its CR LF. Values reach the wire unescaped, so a password's end cannot be
// found: everything from its start to the end of the line goes. Its start is found from the
// fields before it, whose own commas or spaces can only move it earlier, never later.
std::string MaskLine(std::string_view line)
{
    size_t tail = kNone;                       // masked from here to the end
    size_t headBegin = kNone, headEnd = kNone; // the engine's fixed OTAP password
    // Several rules can match one line; the earliest start wins, so the most is masked.
    const auto maskFrom = [&](size_t at) { tail = std::min(tail, at); };

    // "#CONNECT <target> user:password", "#LIST <target> user.org:password": the user stays.
    for (const std::string_view cmd : {std::string_view("#CONNECT "), std::string_view("#LIST ")}) {
        const size_t at = line.find(cmd);
        if (at == kNone) continue;
        const size_t space = line.find(' ', at + cmd.size());
        if (space == kNone) continue;
        const size_t colon = line.find(':', space + 1);
        // "#CONNECT host user:pw" is masked from after the colon, giving "user:****"; with no
        // colon, everything after the target goes.
        maskFrom(colon == kNone ? space + 1 : colon + 1);
    }
    if (const size_t at = line.find("PASSWORD "); at != kNone) maskFrom(at + 9);
    // The modem's replies: "#GETCFG,<role>,<serial>,<fw>,<imei>,<apn>,<user>,<password>" and
    // "ADDRSERVER,<host>:<port>,<mountpoint>,<user>,<password>" (',' and ':' both separate).
    if (const size_t at = line.find("#GETCFG,"); at != kNone) {
        // Six commas past "#GETCFG," step over role, serial, fw, imei, apn and user to reach the
        // password.
        const size_t pw = AfterCommas(line, at + 8, 6);
        if (pw != kNone) maskFrom(pw);
    }
    if (const size_t at = line.find("ADDRSERVER,"); at != kNone) {
        // In "ADDRSERVER,h:p,m,u,pw" the four separators ':' ',' ',' ',' land on pw.
        size_t pw = at + 11;
        for (int n = 0; n < 4 && pw != kNone; ++n) {
            pw = line.find_first_of(",:", pw);
            if (pw != kNone) ++pw;
        }
        if (pw != kNone) maskFrom(pw);
    }
    // "#SETBRD,<on>,<host>,<port>,<password>"
    if (const size_t at = line.find("#SETBRD,"); at != kNone) {
        // Three commas step over on, host and port.
        const size_t pw = AfterCommas(line, at + 8, 3);
        if (pw != kNone) maskFrom(pw);
    }
    // AT^SJOTAP=<password>,<url>,<dir>,,,<bearer>,<apn>,<user>,<password>,,
    if (const size_t at = line.find("AT^SJOTAP="); at != kNone) {
        // The first field is the engine's password; it is replaced in place so the rest of the
        // line stays readable.
        headBegin = at + 10;
        headEnd = line.find(',', headBegin);
        // With no comma after it, the head password runs to the end of the line, so it is all
        // masked.
        if (headEnd == kNone) maskFrom(headBegin);
        // Eight commas from the head reach the second password.
        const size_t pw = AfterCommas(line, headBegin, 8);
        if (pw != kNone) maskFrom(pw);
    }

    std::string out(line.substr(0, std::min(tail, line.size())));
    // The head is replaced only if the cut kept it whole, and it is replaced after truncating, so
    // its offsets still hold.
    if (headEnd != kNone && headEnd <= out.size())
        out.replace(headBegin, headEnd - headBegin, kMask);
    if (tail != kNone) out.append(kMask);
    return out;
}
} // namespace

namespace DebugOut {

void Write(std::string_view text)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The pre-increment numbers the first entry 1, so a LastSeq of 0 means none; the ring keeps
    // the text unmasked.
    ch.ring.push_back(Entry{++ch.seq, now, std::string(text)});
    while (ch.ring.size() > ch.capacity) ch.ring.pop_front();
    const bool sink = SystemDebugSinkOn();
    // With no output on, the text is never masked.
    if (!ch.to_stderr && !ch.file && !sink) return;
    const std::string out = Masked(text);
    if (sink) SystemDebugSink(out);
    if (ch.to_stderr) {
        std::fwrite(out.data(), 1, out.size(), stderr);
        // Each output adds its own newline when the text lacks one; the ring entry stays as
        // written.
        if (out.empty() || out.back() != '\n') std::fputc('\n', stderr);
    }
    if (ch.file) {
        std::fwrite(out.data(), 1, out.size(), ch.file);
        if (out.empty() || out.back() != '\n') std::fputc('\n', ch.file);
        // Flushing after each write puts the line in the file at once.
        std::fflush(ch.file);
    }
}

void Writef(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string s = Text::FormatV(fmt, ap);
    va_end(ap);
    Write(s);
}

std::string Masked(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        end = end == kNone ? text.size() : end + 1;
        std::string_view line = text.substr(begin, end - begin);
        // Trailing CR and LF are held back from MaskLine and put back after, so "PASSWORD x\r\n"
        // becomes "PASSWORD ****\r\n".
        size_t body = line.size();
        while (body > 0 && (line[body - 1] == '\n' || line[body - 1] == '\r'))
            --body;
        out.append(MaskLine(line.substr(0, body)));
        out.append(line.substr(body));
        begin = end;
    }
    return out;
}

std::vector<std::string> Lines()
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    std::vector<std::string> out;
    out.reserve(ch.ring.size());
    for (const Entry& e : ch.ring) out.push_back(e.text);
    return out;
}

std::vector<Entry> EntriesAfter(uint64_t seq)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    std::vector<Entry> out;
    // Numbers are consecutive in the ring: the first wanted one is found by arithmetic.
    if (ch.ring.empty() || seq >= ch.ring.back().seq) return out;
    const uint64_t first = ch.ring.front().seq;
    // With a ring of 5..9 and seq 6, skip is 2 and 7, 8, 9 come back; a seq below 5 returns the
    // whole ring.
    const size_t skip = seq < first ? 0 : size_t(seq - first + 1);
    out.assign(ch.ring.begin() + ptrdiff_t(skip), ch.ring.end());
    return out;
}

uint64_t LastSeq()
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    return ch.seq;
}

std::string StampText(int64_t unixMs)
{
    const std::time_t secs = std::time_t(unixMs / 1000);
    const std::tm tm = LocalTime(secs);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", tm.tm_hour, tm.tm_min, tm.tm_sec,
                  int(unixMs % 1000));
    return buf;
}

bool Contains(std::string_view text) { return Count(text) > 0; }

int Count(std::string_view text)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    int n = 0;
    for (const Entry& e : ch.ring)
        if (e.text == text) ++n;
    return n;
}

void Clear()
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    ch.ring.clear();
}

void SetCapacity(size_t entries)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    // A request for zero entries keeps one.
    ch.capacity = entries ? entries : 1;
    while (ch.ring.size() > ch.capacity) ch.ring.pop_front();
}

void SetStderr(bool on)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    ch.to_stderr = on;
}

bool SetLogFile(const std::string& path)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    if (ch.file) std::fclose(ch.file);
    ch.file = nullptr;
    if (path.empty()) return true;
    // Append mode keeps an existing log's earlier lines; if the open fails, file stays null and
    // nothing goes to a file.
    ch.file = std::fopen(path.c_str(), "ab");
    return ch.file != nullptr;
}

} // namespace DebugOut

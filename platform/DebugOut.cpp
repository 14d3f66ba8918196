#include "platform/DebugOut.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>

namespace {
struct Channel {
    std::mutex mu;
    std::deque<std::string> ring;
    size_t capacity = 4096;
    bool to_stderr = false;
    FILE* file = nullptr;
};

Channel& Ch()
{
    static Channel ch;
    return ch;
}
} // namespace

namespace DebugOut {

void Write(std::string_view text)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    ch.ring.emplace_back(text);
    while (ch.ring.size() > ch.capacity) ch.ring.pop_front();
    if (ch.to_stderr) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
    }
    if (ch.file) {
        std::fwrite(text.data(), 1, text.size(), ch.file);
        if (text.empty() || text.back() != '\n') std::fputc('\n', ch.file);
        std::fflush(ch.file);
    }
}

void Writef(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), size_t(n) + 1, fmt, ap2);
    va_end(ap2);
    Write(s);
}

std::vector<std::string> Lines()
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    return {ch.ring.begin(), ch.ring.end()};
}

bool Contains(std::string_view text) { return Count(text) > 0; }

int Count(std::string_view text)
{
    Channel& ch = Ch();
    std::lock_guard<std::mutex> lock(ch.mu);
    int n = 0;
    for (const std::string& s : ch.ring)
        if (s == text) ++n;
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
    ch.file = std::fopen(path.c_str(), "ab");
    return ch.file != nullptr;
}

} // namespace DebugOut

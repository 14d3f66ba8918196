/*
 * Text helpers over UTF-8 byte strings: cutting to a number of characters, replacing invalid bytes
 * for display, lenient integer parsing and printf-style formatting into a std::string. SeqLen is
 * the shared check the two character functions use to step through a string.
 */
#include "platform/Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace Text {

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t SeqLen(std::string_view s, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) return 1;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 are rejected. A sequence also fails when it runs
    // past the end or a continuation byte does not have the form 10xxxxxx.
    if ((c & 0xE0) == 0xC0 && c >= 0xC2) n = 2;
    else if ((c & 0xF0) == 0xE0) n = 3;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) n = 4;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}
} // namespace

std::string LimitChars(std::string_view s, size_t maxChars)
{
    size_t i = 0, chars = 0;
    while (i < s.size() && chars < maxChars) {
        size_t n = SeqLen(s, i);
        i += n ? n : 1; // a stray byte counts as one character
        ++chars;
    }
    // With maxChars 2, an input of a letter, a two-byte sequence and another letter returns the
    // first three bytes.
    return std::string(s.substr(0, i));
}

std::string ToDisplay(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = SeqLen(s, i);
        if (n) {
            out.append(s.substr(i, n));
            i += n;
        } else {
            // Each invalid byte gets this three-byte sequence of its own, so two bad bytes give
            // two replacements.
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

int ToInt(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + (s[i++] - '0');
        // Clamped after every digit, so no digit string can overflow v. A negative result
        // therefore stops at -2147483647.
        if (v > 2147483647LL) v = 2147483647LL; // saturate instead of overflowing
    }
    return int(neg ? -v : v);
}

std::string FormatV(const char* fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    // This first call only measures, and it works on a copy because using a va_list consumes it. A
    // negative n, meaning a format error, gives an empty string.
    const int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    std::string s(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(s.data(), size_t(n) + 1, fmt, ap);
    return s;
}

std::string Format(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string s = FormatV(fmt, ap);
    va_end(ap);
    return s;
}

} // namespace Text

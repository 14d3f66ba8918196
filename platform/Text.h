#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

// Device and file values are bytes in the system code page (UTF-8 here); only the
// toolkit turns them into display text.
namespace Text {
// At most maxChars characters of s, cut on a character boundary (as an edit field's
// limited GetWindowText).
std::string LimitChars(std::string_view s, size_t maxChars);
// s with invalid UTF-8 sequences replaced by U+FFFD, for display.
std::string ToDisplay(std::string_view s);
// The decimal number at the start of s, as atoi reads it (leading blanks, sign); 0 when none.
int ToInt(std::string_view s);
// printf into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list ap) __attribute__((format(printf, 1, 0)));
} // namespace Text

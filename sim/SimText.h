#pragma once
#include <string>
#include <string_view>
#include <vector>

// Small text helpers of the simulator (it shares none with the program's link layer).
namespace SimText {

// line is `word` alone or `word`, a blank and a value; value gets what follows the blank.
inline bool Keyword(std::string_view line, std::string_view word, std::string& value)
{
    if (line.substr(0, word.size()) != word) return false;
    if (line.size() == word.size()) {
        value.clear();
        return true;
    }
    if (line[word.size()] != ' ') return false;
    value.assign(line.substr(word.size() + 1));
    return true;
}

inline std::vector<std::string> Split(std::string_view s, char sep)
{
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep) out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// The modem's word for a value it does not have.
inline std::string OrNull(const std::string& v) { return v.empty() ? "null" : v; }

// A decimal number as "%1.6f" writes it (sign, digits, an optional fraction).
inline bool IsNumber(std::string_view s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') ++digits;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    return digits > 0;
}

// Index 0..4 of a line speed written in bits/s ("57600"), -1 for any other text.
inline int BaudIndexOfRate(std::string_view s)
{
    static const char* const kRates[] = {"9600", "19200", "38400", "57600", "115200"};
    for (int i = 0; i < 5; ++i)
        if (s == kRates[i]) return i;
    return -1;
}

// Bytes made readable for a log: CR, LF and other control or high bytes as escapes.
inline std::string Escaped(std::string_view s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else out.push_back(char(c));
    }
    return out;
}

} // namespace SimText

/*
 * Turns typed coordinate text into degrees with a strict character check before std::from_chars.
 * It formats degrees back with std::to_chars, so neither direction depends on the locale.
 */
#include "session/Coordinates.h"

#include <charconv>
#include <cmath>

#include "ui/Dialog.h"

std::optional<double> ParseDegrees(std::string_view text, double limit)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // Digits with at most one point and an optional sign: no exponents, no "inf", no hex.
    size_t i = 0, digits = 0, points = 0;
    // For example, "  +41.5 " passes with three digits and one point, loses its '+' and parses as
    // 41.5. "1e5", "1.2.3" and "-" are refused.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            ++digits;
        else if (text[i] == '.' && points == 0)
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    if (text.front() == '+') text.remove_prefix(1); // from_chars takes no '+'
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (!std::isfinite(value) || value < -limit || value > limit) return std::nullopt;
    return value;
}

std::string SixDecimals(double degrees)
{
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, degrees, std::chars_format::fixed, 6);
    // Values too large for 64 characters in fixed form, such as 1e300, fall back to "0.000000".
    return ec == std::errc() ? std::string(buf, end) : std::string("0.000000");
}

std::optional<double> DegreesInField(const Dialog& dlg, int id, double limit)
{
    // Asking for one character more than kEditLimit is how an overlong field is caught.
    const std::string text = dlg.GetText(id, kEditLimit + 1);
    if (text.size() > kEditLimit) return std::nullopt;
    return ParseDegrees(text, limit);
}

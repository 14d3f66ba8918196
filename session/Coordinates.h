#pragma once
#include <optional>
#include <string>
#include <string_view>

class Dialog;

// What the user is told about a coordinate typed by hand (the GPS dialog, the chooser).
namespace CoordinateMsg {
inline constexpr const char* kBadLatitude =
    "The latitude must be a decimal number of degrees from -90 to 90, for example 41.5";
inline constexpr const char* kBadLongitude =
    "The longitude must be a decimal number of degrees from -180 to 180, for example 2.25";
} // namespace CoordinateMsg

// A coordinate typed by the user: the whole text (blanks around it aside) must be a decimal
// number within -limit..limit; anything else gives nothing.
std::optional<double> ParseDegrees(std::string_view text, double limit);
// ParseDegrees of edit field id, read whole: a number cut at the field's limit could be
// another number.
std::optional<double> DegreesInField(const Dialog& dlg, int id, double limit);
// "%.6f" with a '.' whatever the locale.
std::string SixDecimals(double degrees);

#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "caster/Mountpoints.h"

// "My position", the place the chooser measures distances from when the modem has no manual
// position: a small file of our own in the program directory, beside (never inside)
// ntripcfg.txt.
inline constexpr const char* kPositionFileName = "position.cfg";

// The file's text for a position: a comment line, "latitude=" and "longitude=" lines.
std::string PositionFileText(GeoPoint p);
// The position a file's text holds. A file without one (no latitude and no longitude line)
// gives nothing and is not damaged; anything else that is not a valid position is damaged.
struct PositionFileRead {
    std::optional<GeoPoint> position;
    bool damaged = false;
};
PositionFileRead ParsePositionFile(std::string_view text);

// No program directory (""): no file is read or written.
// Reads the file in dir. A damaged file counts as no position and is rewritten without one,
// so the next start does not stumble on it again.
std::optional<GeoPoint> LoadMyPosition(const std::string& dir);
// Writes the file in dir atomically; false when the directory refuses it.
bool SaveMyPosition(const std::string& dir, GeoPoint p);

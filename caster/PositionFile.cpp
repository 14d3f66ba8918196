/*
 * Reads and writes the chooser's "My position" file in the program directory. The file holds a
 * comment line followed by latitude= and longitude= lines with six decimals. The parser skips
 * blank and '#' lines. It marks the file damaged when it is too large, or has a line without '=',
 * an unknown or repeated key, a missing key, or a value outside the degree range. A damaged file
 * is rewritten as the comment alone, so later loads find no position without complaint.
 */
#include "caster/PositionFile.h"

#include "platform/ProgramDir.h"
#include "session/Coordinates.h"

namespace {
constexpr std::string_view kComment =
    "# My position for the mountpoint chooser's distances, in decimal degrees\n";
constexpr size_t kMaxFileBytes = 4096; // far above what the program writes

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // A trailing '\r' is also trimmed, so files with CRLF line ends parse.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
} // namespace

std::string PositionFileText(GeoPoint p)
{
    return std::string(kComment) + "latitude=" + SixDecimals(p.lat) + "\nlongitude=" +
           SixDecimals(p.lon) + "\n";
}

PositionFileRead ParsePositionFile(std::string_view text)
{
    PositionFileRead r;
    if (text.size() > kMaxFileBytes) {
        r.damaged = true;
        return r;
    }
    std::optional<std::string_view> lat, lon;
    bool bad = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, end));
        // npos means a last line without '\n'; it is consumed whole.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            bad = true;
            continue;
        }
        const std::string_view key = Trimmed(line.substr(0, eq));
        const std::string_view value = Trimmed(line.substr(eq + 1));
        // An unknown key only borrows lat's slot; the test below rejects it before the slot is
        // written.
        auto& slot = key == "latitude" ? lat : key == "longitude" ? lon : lat;
        if ((key != "latitude" && key != "longitude") || slot) {
            bad = true; // an unknown or a repeated key
            continue;
        }
        slot = value;
    }
    // An empty or comment-only file gives no position and is not treated as damaged.
    if (!lat && !lon && !bad) return r;
    const auto la = lat ? ParseDegrees(*lat, 90) : std::nullopt;
    const auto lo = lon ? ParseDegrees(*lon, 180) : std::nullopt;
    // A missing key also counts as damaged.
    if (bad || !la || !lo) {
        r.damaged = true;
        return r;
    }
    r.position = GeoPoint{*la, *lo};
    return r;
}

std::optional<GeoPoint> LoadMyPosition(const std::string& dir)
{
    if (dir.empty()) return std::nullopt;
    const std::string path = ProgramFile(dir, kPositionFileName);
    std::string text;
    int error = 0;
    // A file that cannot be read gives no position, and nothing is written.
    if (!ReadWholeFile(path, text, &error)) return std::nullopt;
    const PositionFileRead r = ParsePositionFile(text);
    if (r.damaged) WriteFileAtomic(path, std::string(kComment), 0644);
    return r.position;
}

bool SaveMyPosition(const std::string& dir, GeoPoint p)
{
    // Without a program directory nothing is written and false is returned.
    if (dir.empty()) return false;
    return WriteFileAtomic(ProgramFile(dir, kPositionFileName), PositionFileText(p), 0644);
}

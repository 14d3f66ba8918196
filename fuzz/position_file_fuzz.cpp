// The "My position" file on arbitrary bytes: a position read is within range and survives
// being written and read again; anything else is no position.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "caster/PositionFile.h"

namespace {
void Check(bool ok)
{
    if (!ok) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PositionFileRead r = ParsePositionFile(text);
    if (!r.position) return 0;
    Check(!r.damaged);
    const GeoPoint p = *r.position;
    Check(p.lat >= -90 && p.lat <= 90 && p.lon >= -180 && p.lon <= 180);
    const PositionFileRead again = ParsePositionFile(PositionFileText(p));
    Check(again.position && !again.damaged);
    Check(std::fabs(again.position->lat - p.lat) <= 5e-7 &&
          std::fabs(again.position->lon - p.lon) <= 5e-7);
    return 0;
}

/*
 * Holds the chooser's geometry and row logic. Each record's search text and position are computed
 * once when the view is built. SetReference recomputes distances and row texts, SortBy rebuilds
 * the order, and SetFilter narrows it. order_ always holds every record; visible_ is order_ after
 * the filter. Each change ends in Refilter, so visible_ always matches the current order and
 * filter.
 */
#include "caster/Mountpoints.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/Text.h"
#include "session/Coordinates.h"

namespace {
constexpr double kEarthRadiusKm = 6371.0;
constexpr double kPi = 3.14159265358979323846;
constexpr char kNoDistance[] = "\xE2\x80\x93"; // "–"

// Folds only ASCII A-Z; every other byte passes through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

// Letter case aside, byte by byte (names are ASCII in practice; other bytes compare exactly).
int CompareNoCase(std::string_view a, std::string_view b)
{
    // When one string is a prefix of the other, the shorter sorts first: "ab" before "abC".
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(Lower(a[i]));
        const unsigned char y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool NeedsPosition(const SourceEntry& e) { return e.m_Nmea == "1"; }

// A tab inside a field would shift the cells after it.
void AddCell(std::string& row, std::string_view cell)
{
    const size_t at = row.size();
    row += cell;
    // Only the newly added cell is scanned, so earlier separators survive.
    std::replace(row.begin() + std::ptrdiff_t(at), row.end(), '\t', ' ');
    row += '\t';
}
} // namespace

std::optional<GeoPoint> RecordPosition(std::string_view latitude, std::string_view longitude)
{
    const auto lat = ParseDegrees(latitude, 90);
    const auto lon = ParseDegrees(longitude, 180);
    if (!lat || !lon) return std::nullopt;
    // 0,0 counts as no position.
    if (*lat == 0 && *lon == 0) return std::nullopt;
    return GeoPoint{*lat, *lon};
}

std::optional<GeoPoint> RecordPosition(const SourceEntry& e)
{
    return RecordPosition(e.m_Latitude.view(), e.m_Longitude.view());
}

double GreatCircleKm(GeoPoint a, GeoPoint b)
{
    const double rad = kPi / 180.0;
    const double dLat = (b.lat - a.lat) * rad, dLon = (b.lon - a.lon) * rad;
    const double s = std::sin(dLat / 2), t = std::sin(dLon / 2);
    double h = s * s + std::cos(a.lat * rad) * std::cos(b.lat * rad) * t * t;
    // Clamped so that rounding just outside 0..1 cannot make sqrt or asin return NaN.
    h = std::clamp(h, 0.0, 1.0);
    // Example: one degree of latitude gives h about 7.6e-5, sqrt about 0.008727, and 2 × 6371 ×
    // 0.008727 ≈ 111.2 km.
    return 2 * kEarthRadiusKm * std::asin(std::sqrt(h));
}

std::string DistanceText(std::optional<double> km)
{
    if (!km) return kNoDistance;
    // The cut is 99.95 so that a value that would round to "100.0" is shown as "100". Example:
    // 8.44 gives "8.4", 99.96 gives "100".
    return *km < 99.95 ? Text::Format("%.1f", *km) : Text::Format("%.0f", *km);
}

std::optional<GeoPoint> ModemManualPosition(const DeviceSession& s)
{
    // Only the "MANUAL" mode counts; unlike RecordPosition, 0,0 is accepted here.
    if (!(s.m_GpsMode == "MANUAL")) return std::nullopt;
    const auto lat = ParseDegrees(s.m_GpsLatitude.view(), 90);
    const auto lon = ParseDegrees(s.m_GpsLongitude.view(), 180);
    if (!lat || !lon) return std::nullopt;
    return GeoPoint{*lat, *lon};
}

MountpointView::MountpointView(const std::vector<SourceEntry>& table, int count)
{
    // A negative count gives an empty view, and a count larger than the table takes the whole
    // table.
    const size_t n = size_t(std::clamp<long long>(count, 0, (long long)table.size()));
    entries_.assign(table.begin(), table.begin() + std::ptrdiff_t(n));
    haystack_.reserve(n);
    position_.reserve(n);
    for (const SourceEntry& e : entries_) {
        // A separator no one types keeps a match inside one field.
        std::string h;
        for (std::string_view f : {e.m_Mountpoint.view(), e.m_Identifier.view(), e.m_Format.view(),
                                   e.m_Network.view(), e.m_Country.view()}) {
            h += Lowered(f);
            // SetFilter removes this byte from the filter, so a match can never span two fields.
            h += '\x01';
        }
        haystack_.push_back(std::move(h));
        position_.push_back(RecordPosition(e));
    }
    order_.resize(n);
    std::iota(order_.begin(), order_.end(), 0);
    // Builds distance_, rows_ and visible_ for the first time; with no sort column this ends in
    // Refilter.
    SetReference(std::nullopt);
}

void MountpointView::SetReference(std::optional<GeoPoint> from)
{
    from_ = from;
    distance_.assign(entries_.size(), std::nullopt);
    rows_.clear();
    rows_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (from_ && position_[i]) distance_[i] = GreatCircleKm(*from_, *position_[i]);
        const SourceEntry& e = entries_[i];
        std::string row;
        AddCell(row, e.m_Mountpoint.view());
        AddCell(row, e.m_Format.view());
        AddCell(row, DistanceText(distance_[i]));
        AddCell(row, e.m_Network.view());
        // The last cell has no trailing tab; it reads "yes" when the record's NMEA field is "1".
        row += NeedsPosition(e) ? "yes" : "";
        rows_.push_back(std::move(row));
    }
    // A distance order depends on the new distances and is rebuilt; any other order stays and only
    // the visible list is refreshed.
    if (sortColumn_ == kColDistance) Reorder();
    else Refilter();
}

void MountpointView::SetFilter(std::string_view text)
{
    filter_ = Lowered(text);
    filter_.erase(std::remove(filter_.begin(), filter_.end(), '\x01'), filter_.end());
    Refilter();
}

void MountpointView::SortBy(int column, bool ascending)
{
    // An out-of-range column means stream order.
    sortColumn_ = (column >= 0 && column < kMountpointColumns) ? column : -1;
    ascending_ = ascending;
    Reorder();
}

void MountpointView::Reorder()
{
    // Reset to stream order before the stable sort, so equal keys keep the stream's order.
    std::iota(order_.begin(), order_.end(), 0);
    if (sortColumn_ >= 0) {
        const int col = sortColumn_;
        const bool up = ascending_;
        auto cmp = [&](int a, int b) -> int {
            const SourceEntry& x = entries_[size_t(a)];
            const SourceEntry& y = entries_[size_t(b)];
            switch (col) {
            case kColMountpoint: return CompareNoCase(x.m_Mountpoint.view(), y.m_Mountpoint.view());
            case kColFormat: return CompareNoCase(x.m_Format.view(), y.m_Format.view());
            case kColNetwork: return CompareNoCase(x.m_Network.view(), y.m_Network.view());
            // Reversed operands put records that need a position first when ascending.
            case kColNeedsPosition: return int(NeedsPosition(y)) - int(NeedsPosition(x));
            default: {
                // Reached only for the distance column after both records are known to have a
                // distance.
                const double dx = *distance_[size_t(a)], dy = *distance_[size_t(b)];
                return dx < dy ? -1 : dx > dy ? 1 : 0;
            }
            }
        };
        std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
            if (col == kColDistance) {
                const bool ha = distance_[size_t(a)].has_value();
                const bool hb = distance_[size_t(b)].has_value();
                // A record with a distance precedes one without, whatever the value of up.
                if (ha != hb) return ha; // no position: last in either direction
                // Two records without a distance are equal and keep their order.
                if (!ha) return false;
            }
            const int c = cmp(a, b);
            return up ? c < 0 : c > 0;
        });
    }
    Refilter();
}

void MountpointView::Refilter()
{
    visible_.clear();
    visible_.reserve(order_.size());
    // A plain substring search over the lower-case search text.
    for (int r : order_)
        if (filter_.empty() || haystack_[size_t(r)].find(filter_) != std::string::npos)
            visible_.push_back(r);
}

std::vector<std::string> MountpointView::Rows() const
{
    std::vector<std::string> out;
    out.reserve(visible_.size());
    for (int r : visible_) out.push_back(rows_[size_t(r)]);
    return out;
}

#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/DeviceSession.h"

// A place on the earth in decimal degrees, south and west negative.
struct GeoPoint {
    double lat = 0;
    double lon = 0;
};

// A source-table record's position from its latitude and longitude fields: decimal numbers
// with a '.', within ±90 / ±180. Empty, unparsable or out-of-range fields, and 0,0 (what
// casters send when they have none), give nothing.
std::optional<GeoPoint> RecordPosition(std::string_view latitude, std::string_view longitude);
std::optional<GeoPoint> RecordPosition(const SourceEntry& e);

// Great-circle distance in km: the haversine on a sphere of 6371.0 km (the mean earth radius),
// within a few tenths of a percent of the ellipsoid for any pair of places.
double GreatCircleKm(GeoPoint a, GeoPoint b);

// The distance as the chooser shows it: "8.4" below 100 km, "245" from there, "–" for none.
std::string DistanceText(std::optional<double> km);

// The modem's own position when it reports a manual one ("MANUAL" with valid coordinates).
std::optional<GeoPoint> ModemManualPosition(const DeviceSession& s);

// Columns of the chooser's list, in their order.
enum MountpointColumn {
    kColMountpoint = 0,
    kColFormat = 1,
    kColDistance = 2,
    kColNetwork = 3,
    kColNeedsPosition = 4,
    kMountpointColumns = 5,
};

// The chooser's rows over a source table: which records show (the filter), in what order (a
// column, or the stream's order), with what cells. Pure logic: the dialog, the command-line
// tool and the bench share it.
class MountpointView {
public:
    // Works on a copy of the first count records of table.
    MountpointView(const std::vector<SourceEntry>& table, int count);

    const SourceEntry& Entry(int record) const { return entries_[size_t(record)]; }
    int Records() const { return int(entries_.size()); }

    // Where distances are measured from; none: every distance is "–".
    void SetReference(std::optional<GeoPoint> from);
    const std::optional<GeoPoint>& Reference() const { return from_; }
    // Keeps records whose mountpoint, identifier, format, network or country holds text, in
    // any letter case; "" keeps all.
    void SetFilter(std::string_view text);
    // Orders by a column (records without a position last whatever the direction when by
    // distance; equal keys keep the stream's order); -1 returns to the stream's order.
    void SortBy(int column, bool ascending);
    int SortColumn() const { return sortColumn_; }
    bool SortAscending() const { return ascending_; }

    // Record numbers (indexes into the table) of the rows shown, top to bottom.
    const std::vector<int>& Visible() const { return visible_; }
    std::optional<double> DistanceKm(int record) const { return distance_[size_t(record)]; }
    // A row's cells separated by '\t', in column order.
    const std::string& RowText(int record) const { return rows_[size_t(record)]; }
    // The rows shown, as a list box takes them.
    std::vector<std::string> Rows() const;

private:
    void Reorder();
    void Refilter();

    std::vector<SourceEntry> entries_;
    std::vector<std::string> haystack_; // searchable fields, lower case
    std::vector<std::optional<GeoPoint>> position_;
    std::vector<std::optional<double>> distance_;
    std::vector<std::string> rows_;
    std::optional<GeoPoint> from_;
    std::string filter_; // lower case
    int sortColumn_ = -1;
    bool ascending_ = true;
    std::vector<int> order_;   // every record, sorted
    std::vector<int> visible_; // order_ through the filter
};

#pragma once
#include <string>
#include <string_view>

// Source tables served by the simulated casters.
namespace SimTables {

// What a caster sends for a table file: the file as it is when it already carries the end
// line, otherwise the reply a caster builds around its table file ("SOURCETABLE 200 OK",
// headers, the records, "ENDSOURCETABLE").
std::string CasterReply(std::string_view tableFile);

// A caster reply with `records` STR records, every one in an RTCM 3 or CMR format so a
// rover keeps them all, with CAS and NET records around them (for large-table runs).
std::string Synthetic(int records);

// Whether an STR record of the table names this mountpoint.
bool HasMountpoint(std::string_view table, std::string_view mountpoint);

} // namespace SimTables

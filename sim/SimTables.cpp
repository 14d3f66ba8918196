/*
 * Builds the source-table replies that the simulated casters relay, and looks up mountpoints in
 * them. CasterReply wraps a table file in a status line, headers and the end line. Synthetic
 * generates a table of any size, and both share Header, whose Content-Length counts only the
 * records, not the final ENDSOURCETABLE line. HasMountpoint scans a finished table line by line.
 */
#include "sim/SimTables.h"

#include <cstdio>

namespace SimTables {

namespace {
std::string Header(size_t contentLength)
{
    return "SOURCETABLE 200 OK\r\nServer: Telvarion-Sim Caster/1.0\r\nContent-Type: text/plain\r\n"
           "Content-Length: " +
           std::to_string(contentLength) + "\r\n\r\n";
}
} // namespace

std::string CasterReply(std::string_view tableFile)
{
    // A file that already holds the end line is taken as a complete reply, headers included, and
    // is passed on untouched.
    if (tableFile.find("ENDSOURCETABLE") != std::string_view::npos) return std::string(tableFile);
    std::string body(tableFile);
    // Puts the end line on a line of its own. An empty body yields just the headers and the end
    // line.
    if (!body.empty() && body.back() != '\n') body += "\r\n";
    return Header(body.size()) + body + "ENDSOURCETABLE\r\n";
}

std::string Synthetic(int records)
{
    static const struct {
        const char* format;
        const char* details;
        const char* systems;
    } kKinds[] = {
        {"RTCM 3.2", "1006(10),1033(10),1074(1),1084(1),1094(1),1124(1)", "GPS+GLO+GAL+BDS"},
        {"RTCM 3.1", "1004(1),1005(10),1012(1),1033(10)", "GPS+GLO"},
        {"CMR+", "Obs(1),Info(10),PrsInfo(11)", "GPS+GLO"},
        {"RTCM 3.3", "1005(10),1077(1),1087(1),1097(1),1127(1),1230(10)", "GPS+GLO+GAL+BDS"},
    };
    std::string body = "CAS;caster.sim.example;2101;SimCaster;Telvarion;0;ESP;41.39;2.17;0.0.0.0;0;"
                       "http://caster.sim.example\r\n"
                       "NET;SIMNET;Telvarion;B;N;http://sim.example;none;none;none\r\n";
    // Reserves about 150 bytes per record; a zero or negative count reserves nothing, and the loop
    // adds no STR lines.
    body.reserve(body.size() + size_t(records > 0 ? records : 0) * 150);
    char line[512];
    for (int i = 0; i < records; ++i) {
        // The records cycle through the four kinds, so the fifth record (i = 4) repeats the first
        // kind's format.
        const auto& k = kKinds[i % 4];
        // Positions wrap independently: i = 801 gives latitude 36.01 and longitude -0.99.
        const double lat = 36.0 + (i % 800) * 0.01, lon = -9.0 + (i % 1200) * 0.01;
        std::snprintf(line, sizeof line, "STR;SIM%05d;Station %d;%s;%s;2;%s;SIMNET;ESP;%.2f;%.2f;1;%d;sNTRIP;none;%c;N;%d;\r\n",
                      i + 1, i + 1, k.format, k.details, k.systems, lat, lon, i % 2, i % 3 == 0 ? 'N' : 'B',
                      2400 + 100 * (i % 4));
        body += line;
    }
    return Header(body.size()) + body + "ENDSOURCETABLE\r\n";
}

bool HasMountpoint(std::string_view table, std::string_view mountpoint)
{
    size_t at = 0;
    while (at < table.size()) {
        size_t end = table.find('\n', at);
        if (end == std::string_view::npos) end = table.size();
        const std::string_view line = table.substr(at, end - at);
        // Only STR lines are checked, against the field after "STR;" up to the next ';'. A
        // trailing CR stays outside that field, since it comes after the last ';'.
        if (line.substr(0, 4) == "STR;") {
            const std::string_view rest = line.substr(4);
            if (rest.substr(0, rest.find(';')) == mountpoint) return true;
        }
        at = end + 1;
    }
    return false;
}

} // namespace SimTables

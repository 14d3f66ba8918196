#pragma once
#include <string>
#include <vector>

#include "cli/ConsoleBackend.h"
#include "caster/Mountpoints.h"
#include "cli/Json.h"

struct CasterConfig;
struct DeviceSession;
class SerialPort;

// What a command prints: aligned columns for people, or one JSON document (--json) whose keys
// are documented in the README.
class Report {
public:
    explicit Report(bool json);

    void Ports(DeviceSession& s, SerialPort& port);
    void Casters(const CasterConfig& cfg);
    void Speed(int baudIndex);
    void Status(DeviceSession& s);
    // The rows of view in its order; withDistance adds distance_km (null without a position).
    void Mountpoints(const MountpointView& view, bool withDistance);
    void Messages(const std::vector<ConsoleBackend::Message>& messages);
    // Prints the JSON document (nothing more for people).
    void Finish(bool ok);

private:
    bool json_;
    JsonWriter j_;
};

// Rows printed with each column as wide as its widest cell.
std::string AlignColumns(const std::vector<std::vector<std::string>>& rows);

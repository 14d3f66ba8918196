/*
 * Collects one command's results for both output forms at once. Every method adds its fields to
 * the JSON object opened in the constructor and, in human mode, prints an aligned table or a line
 * right away. Finish closes the object and prints it only in JSON mode, so it must be called last;
 * in human mode the JSON is built but never printed. Tables go through AlignColumns, which pads
 * each column to its widest cell.
 */
#include "cli/Report.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "session/DeviceSession.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"

namespace {

std::string ProtocolName(const std::string& version)
{
    // Versions 1, 2 and 3 get names; any other value keeps its raw text, for example "other (7)".
    const int v = Text::ToInt(version);
    if (v == 1) return "NTRIP 1.0";
    if (v == 2) return "NTRIP 2.0";
    if (v == 3) return "IBSS";
    return "other (" + version + ")";
}

std::string TrimLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

void Print(const std::string& text) { std::fputs(text.c_str(), stdout); }

} // namespace

std::string AlignColumns(const std::vector<std::vector<std::string>>& rows)
{
    // Rows may have different lengths; a column's width grows with each row that reaches it,
    // measured on the display form of the cell.
    std::vector<size_t> width;
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c) {
            if (width.size() <= c) width.push_back(0);
            width[c] = std::max(width[c], Text::ToDisplay(r[c]).size());
        }
    std::string out;
    for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            line += r[c];
            // Two spaces follow the widest cell of each column, and the last cell gets none.
            // Example: with "PORT" and "COM3" both 4 wide, each is followed by 2 spaces.
            if (c + 1 < r.size()) line += std::string(width[c] - r[c].size() + 2, ' ');
        }
        // An empty last cell leaves the previous column's padding behind, so it is trimmed here.
        while (!line.empty() && line.back() == ' ') // an empty last column
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

// The object opened here stays open until Finish.
Report::Report(bool json) : json_(json) { j_.BeginObject(); }

void Report::Ports(DeviceSession& s, SerialPort& port)
{
    std::vector<std::vector<std::string>> rows{{"PORT", "DEVICE", "DESCRIPTION"}};
    j_.BeginArray("ports");
    for (int i = 0; i < s.m_ComPortCount; ++i) {
        const int n = s.m_ComPorts[i];
        const std::string dev = port.DeviceName(n);
        const std::string description = port.DeviceDescription(n);
        rows.push_back({Text::Format("COM%d", n), dev, description});
        j_.BeginObject();
        j_.Number("com", n);
        j_.String("device", dev);
        j_.String("description", description);
        j_.EndObject();
    }
    j_.EndArray();
    // The JSON array is always written, even when empty; the human form prints a sentence instead
    // of an empty table.
    if (!json_) Print(s.m_ComPortCount ? AlignColumns(rows) : "No COM port can be opened.\n");
}

void Report::Casters(const CasterConfig& cfg)
{
    // The lock is held for the whole listing, so the count, the entries and the current server are
    // read together.
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const CasterServer* current = CurrentServer(cfg);
    std::vector<std::vector<std::string>> rows{
        {"", "NAME", "ADDRESS", "PORT", "PROTOCOL", "USER", "KIND"}};
    j_.BeginArray("casters");
    for (int i = 0; i < cfg.m_ServerCount; ++i) {
        const CasterServer& e = cfg.m_Servers[i];
        // The current entry is matched by address, so two entries with the same name cannot both
        // be marked.
        const bool isCurrent = current == &e;
        const bool device = e.m_IsDevice == "1";
        rows.push_back({isCurrent ? "*" : "", e.m_Name.str(), e.m_Address.str(), e.m_Port.str(),
                        ProtocolName(e.m_Version.str()), e.m_User.str(),
                        device ? "modem" : "caster"});
        j_.BeginObject();
        j_.Number("index", i);
        j_.String("name", e.m_Name.view());
        j_.String("address", e.m_Address.view());
        j_.String("port", e.m_Port.view());
        j_.String("protocol", ProtocolName(e.m_Version.str()));
        j_.String("user", e.m_User.view());
        j_.Bool("device", device);
        j_.Bool("current", isCurrent);
        j_.EndObject();
    }
    j_.EndArray();
    // When no server is current, the field is null rather than missing.
    if (current) j_.Number("current", CurrentServerIndex(cfg));
    else j_.Null("current");
    if (!json_) Print(cfg.m_ServerCount ? AlignColumns(rows) : "The caster list is empty.\n");
}

void Report::Speed(int baudIndex)
{
    j_.Number("speed", BaudRateOf(baudIndex));
    j_.Number("speed_index", baudIndex);
    if (!json_)
        Print(Text::Format("Modem found at %d baud (index %d).\n", BaudRateOf(baudIndex),
                           baudIndex));
}

void Report::Status(DeviceSession& s)
{
    // Only mode 1 counts as server. For auto-connection, 1 means on, 2 means off, and anything
    // else is reported as unknown.
    const bool server = s.m_Mode.load() == 1;
    const bool manual = s.m_GpsMode == "MANUAL";
    const int autoConnect = s.m_AutoConnect.load();
    const char* autoText = autoConnect == 1 ? "on" : autoConnect == 2 ? "off" : "unknown";
    const bool link = s.m_StreamState.load() == 1;
    const std::string ip = TrimLineEnd(s.m_ServerIP.str());

    j_.String("role", server ? "server" : "client");
    j_.Number("speed_index", s.m_BaudIndex.load());
    j_.String("serial_number", s.m_SerialNumber.view());
    j_.String("firmware", s.m_FirmwareVersion.view());
    j_.String("imei", s.m_Imei.view());
    j_.String("apn", s.m_ApnName.view());
    j_.String("apn_user", s.m_ApnUser.view());
    j_.Key("position");
    j_.BeginObject();
    j_.String("mode", s.m_GpsMode.view());
    // A manual position reports its coordinates; otherwise the receiver's source and port are
    // reported.
    if (manual) {
        j_.String("latitude", s.m_GpsLatitude.view());
        j_.String("longitude", s.m_GpsLongitude.view());
    } else {
        j_.String("source", s.m_GpsSource.view());
        j_.String("port", s.m_GpsPort.view());
    }
    j_.EndObject();
    if (server) {
        j_.String("ip", ip);
        j_.Bool("relay", Text::ToInt(s.m_RelayEnabled.view()) != 0);
    } else {
        j_.String("auto_connection", autoText);
        j_.Bool("caster_link", link);
        j_.Key("caster");
        j_.BeginObject();
        j_.String("address", s.m_SrvAddress.view());
        j_.String("port", s.m_SrvPort.view());
        j_.String("mountpoint", s.m_SrvMountpoint.view());
        j_.String("user", s.m_SrvUser.view());
        j_.Bool("device", s.m_SrvIsDevice == "1");
        j_.EndObject();
    }
    // The states are reported as raw numbers in both forms.
    j_.Number("apn_state", s.m_ApnState.load());
    j_.Number("sim_state", s.m_SimState.load());
    j_.Number("signal", s.m_SignalLevel.load());
    // JSON mode stops here; the table below is for human output only.
    if (json_) return;

    std::vector<std::vector<std::string>> rows{
        {"Role:", server ? "server (base)" : "client (rover)"},
        {"Speed:", Text::Format("%d baud", BaudRateOf(s.m_BaudIndex.load()))},
        {"Serial number:", s.m_SerialNumber.str()},
        {"Firmware:", s.m_FirmwareVersion.str()},
        {"IMEI:", s.m_Imei.str()},
        {"APN:", s.m_ApnName.str() + (s.m_ApnUser.empty() ? "" : " (user " + s.m_ApnUser.str() + ")")},
        {"Position:", manual ? "MANUAL " + s.m_GpsLatitude.str() + ", " + s.m_GpsLongitude.str()
                             : "AUTO " + s.m_GpsSource.str() + " on " + s.m_GpsPort.str()},
    };
    if (server) {
        rows.push_back({"Public IP:", ip});
        rows.push_back({"Relay upload:", Text::ToInt(s.m_RelayEnabled.view()) ? "on" : "off"});
    } else {
        rows.push_back({"Auto-connection:", autoText});
        rows.push_back({"Caster link:", link ? "connected" : "not connected"});
        std::string caster = s.m_SrvAddress.str() + ":" + s.m_SrvPort.str();
        // A modem used as caster shows no mountpoint or user.
        if (s.m_SrvIsDevice == "1") caster += " (another modem)";
        else caster += "/" + s.m_SrvMountpoint.str() + " user " + s.m_SrvUser.str();
        rows.push_back({"Caster set:", caster});
    }
    rows.push_back({"APN state:", std::to_string(s.m_ApnState.load())});
    rows.push_back({"SIM state:", std::to_string(s.m_SimState.load())});
    rows.push_back({"Signal:", std::to_string(s.m_SignalLevel.load())});
    Print(AlignColumns(rows));
}

void Report::Mountpoints(const MountpointView& view, bool withDistance)
{
    std::vector<std::vector<std::string>> rows{
        {"MOUNTPOINT", "IDENTIFIER", "FORMAT", "SOLUTION", "AUTHENTICATION"}};
    if (withDistance) rows[0].push_back("DISTANCE_KM");
    j_.BeginArray("mountpoints");
    // Only the rows the view marks as visible are listed, in the view's order.
    for (int r : view.Visible()) {
        const SourceEntry& e = view.Entry(r);
        rows.push_back({e.m_Mountpoint.str(), e.m_Identifier.str(), e.m_Format.str(),
                        e.m_Solution.str(), e.m_Authentication.str()});
        const std::optional<double> km = view.DistanceKm(r);
        // The distance column appears only when asked for; a row without a distance shows "-" in
        // the table and null in JSON.
        if (withDistance) rows.back().push_back(km ? Text::Format("%.1f", *km) : "-");
        j_.BeginObject();
        j_.String("mountpoint", e.m_Mountpoint.view());
        j_.String("identifier", e.m_Identifier.view());
        j_.String("format", e.m_Format.view());
        j_.String("solution", e.m_Solution.view());
        j_.String("authentication", e.m_Authentication.view());
        j_.String("format_details", e.m_FormatDetails.view());
        j_.String("nav_system", e.m_NavSystem.view());
        j_.String("network", e.m_Network.view());
        j_.String("country", e.m_Country.view());
        j_.String("latitude", e.m_Latitude.view());
        j_.String("longitude", e.m_Longitude.view());
        j_.String("nmea", e.m_Nmea.view());
        j_.String("bitrate", e.m_Bitrate.view());
        if (withDistance) {
            if (km) j_.Decimal("distance_km", *km, 1);
            else j_.Null("distance_km");
        }
        j_.EndObject();
    }
    j_.EndArray();
    if (!json_) Print(AlignColumns(rows));
}

// Adds the messages to the JSON only; nothing is printed here.
void Report::Messages(const std::vector<ConsoleBackend::Message>& messages)
{
    j_.BeginArray("messages");
    for (const auto& m : messages) {
        j_.BeginObject();
        j_.String("text", m.text);
        j_.String("caption", m.caption);
        j_.Bool("error", m.error);
        j_.EndObject();
    }
    j_.EndArray();
}

void Report::Finish(bool ok)
{
    // "ok" is written last, then the object is closed. stdout is flushed in both modes.
    j_.Bool("ok", ok);
    j_.EndObject();
    if (json_) std::printf("%s\n", j_.Text().c_str());
    std::fflush(stdout);
}

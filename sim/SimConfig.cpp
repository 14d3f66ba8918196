/*
 * Turns key=value settings into the modem's state and faults. LoadFile reads a whole file, skips
 * blank and '#' lines, and hands each remaining line to ApplyAssignment. ApplyAssignment splits at
 * the first '=' and calls Apply. Apply trims key and value, then sends "caster." keys to CasterKey
 * for the most recently declared caster, and every other key to a table of setters. A "caster."
 * key therefore must follow its caster=HOST:PORT line, and failures are reported with the file
 * name and line number.
 */
#include "sim/SimConfig.h"

#include <climits>
#include <cstdlib>
#include <functional>
#include <map>

#include "platform/ProgramDir.h"
#include "sim/SimTables.h"
#include "sim/SimText.h"

namespace SimConfig {

namespace {
// A CR is stripped only from the end, so lines from CRLF files parse like LF ones.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseInt(std::string_view v, int lo, int hi, int& out)
{
    // Eleven characters allow a sign and ten digits. Longer text is refused before strtol. The
    // range check is done on the long result before narrowing, so "99999999999" fails instead of
    // wrapping.
    if (v.empty() || v.size() > 11) return false;
    std::string text(v);
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // Trailing text such as "12x" leaves end on 'x' and fails. out is written only after every
    // check passes.
    if (*end != '\0' || n < lo || n > hi) return false;
    out = int(n);
    return true;
}

bool ParseBool(std::string_view v, bool& out)
{
    // The words are matched exactly, so "ON" or "True" is refused.
    if (v == "1" || v == "on" || v == "yes" || v == "true") out = true;
    else if (v == "0" || v == "off" || v == "no" || v == "false") out = false;
    else return false;
    return true;
}

// A speed in bits/s; "same" (engine) gives -1.
bool ParseRate(std::string_view v, bool allowSame, int& index)
{
    // The -1 index makes the engine use the application's speed at the moment engine mode starts
    // (see StartAsEngine and #EXIT0).
    if (allowSame && v == "same") {
        index = -1;
        return true;
    }
    const int i = SimText::BaudIndexOfRate(v);
    // A speed BaudIndexOfRate does not know gives a negative index, and index is left unchanged.
    if (i < 0) return false;
    index = i;
    return true;
}

template <typename E>
bool ParseEnum(std::string_view v, const std::map<std::string_view, E>& names, E& out)
{
    // The lookup is exact and case-sensitive. An unknown name leaves out untouched.
    const auto it = names.find(v);
    if (it == names.end()) return false;
    out = it->second;
    return true;
}

const std::map<std::string_view, SimCaster::List> kListNames = {
    {"table", SimCaster::List::Table},         {"cmd_error", SimCaster::List::CmdError},
    {"error4_1", SimCaster::List::Error4_1},   {"error4_2", SimCaster::List::Error4_2},
    {"error5", SimCaster::List::Error5},       {"silent_mid", SimCaster::List::SilentMidStream},
};
const std::map<std::string_view, SimCaster::Connect> kConnectNames = {
    {"ok", SimCaster::Connect::Ok},             {"cmd_error", SimCaster::Connect::CmdError},
    {"error4_1", SimCaster::Connect::Error4_1}, {"error4_2", SimCaster::Connect::Error4_2},
    {"error4_3", SimCaster::Connect::Error4_3}, {"error5", SimCaster::Connect::Error5},
    {"silent", SimCaster::Connect::Silent},
};
const std::map<std::string_view, OtapScript> kOtapNames = {
    {"success", OtapScript::Success},
    {"failed", OtapScript::Failed},
    {"error", OtapScript::Error},
    {"silent", OtapScript::Silent},
    {"refuse_l1", OtapScript::RefuseL1},
    {"refuse_l2", OtapScript::RefuseL2},
    {"refuse_l3", OtapScript::RefuseL3},
};

// Returns false without setting error for a bad value, so Apply can add its generic "bad value"
// message. Only an unreadable table file and an unknown key fill error here.
bool CasterKey(SimCaster& c, std::string_view key, std::string_view v, const std::string& baseDir, std::string& error)
{
    if (key == "table") {
        std::string path(v), text;
        // A relative name is taken from the state file's directory. An absolute name, or an empty
        // baseDir, is used as given.
        if (!path.empty() && path[0] != '/' && !baseDir.empty()) path = baseDir + "/" + path;
        if (!ReadWholeFile(path, text)) {
            error = "cannot read the table file " + path;
            return false;
        }
        // "table" and "records" both replace sourceTable, so whichever comes last for a caster
        // wins.
        c.sourceTable = SimTables::CasterReply(text);
        return true;
    }
    if (key == "records") {
        int n = 0;
        if (!ParseInt(v, 0, 1000000, n)) return false;
        c.sourceTable = SimTables::Synthetic(n);
        return true;
    }
    if (key == "list") return ParseEnum(v, kListNames, c.list);
    if (key == "connect") return ParseEnum(v, kConnectNames, c.connect);
    // The comma operator makes these assignments return true; any text, empty included, is
    // accepted.
    if (key == "user") return c.user.assign(v), true;
    if (key == "password") return c.password.assign(v), true;
    if (key == "check_mountpoint") return ParseBool(v, c.checkMountpoint);
    if (key == "answer_ms") return ParseInt(v, 0, 600000, c.answerMs);
    // An empty value clears the gaps. A bad entry returns before the assignment, so the previous
    // gaps stay.
    if (key == "gaps_ms") {
        std::vector<int> gaps;
        if (!v.empty()) {
            for (const std::string& g : SimText::Split(v, ',')) {
                int ms = 0;
                if (!ParseInt(Trim(g), 0, 600000, ms)) return false;
                gaps.push_back(ms);
            }
        }
        c.gapsMs = std::move(gaps);
        return true;
    }
    error = "unknown key caster." + std::string(key);
    return false;
}
} // namespace

bool Apply(ModemState& state, SimFaults& faults, std::string_view key, std::string_view value,
           const std::string& baseDir, std::string& error)
{
    // error is cleared first so the check after CasterKey can tell whether it already gave a
    // reason.
    key = Trim(key);
    const std::string_view v = Trim(value);
    error.clear();
    using Setter = std::function<bool(std::string_view)>;
    // Each setter keeps a reference to its field. The table is rebuilt on every call and used only
    // within it.
    auto text = [](std::string& field) { return Setter([&field](std::string_view x) { return field.assign(x), true; }); };
    auto integer = [](int& field, int lo, int hi) {
        return Setter([&field, lo, hi](std::string_view x) { return ParseInt(x, lo, hi, field); });
    };
    auto flag = [](bool& field) { return Setter([&field](std::string_view x) { return ParseBool(x, field); }); };
    ModemState& s = state;
    const std::map<std::string_view, Setter> keys = {
        {"role", [&s](std::string_view x) { return (x == "CLIENT" || x == "SERVER") && (s.role.assign(x), true); }},
        {"serial", text(s.serial)},
        {"firmware", text(s.firmware)},
        {"imei", text(s.imei)},
        {"apn", text(s.apn)},
        {"apn_user", text(s.apnUser)},
        {"apn_password", text(s.apnPassword)},
        {"apn_state", integer(s.apnState, 0, 9)},
        {"sim_state", integer(s.simState, 0, 9)},
        {"signal", integer(s.signal, -1, 99)},
        {"signal_steps", [&s](std::string_view x) {
             // Each step is checked against -1..99 before anything is stored. signalStep goes back
             // to 0 so the next #SIGNALONCE reports the first step.
             std::vector<int> steps;
             for (const std::string& v : SimText::Split(x, ',')) {
                 int level = 0;
                 if (!ParseInt(Trim(v), -1, 99, level)) return false;
                 steps.push_back(level);
             }
             s.signalSteps = std::move(steps);
             s.signalStep = 0;
             return true;
         }},
        {"ip", text(s.publicIp)},
        {"gps_mode", [&s](std::string_view x) { return (x == "AUTO" || x == "MANUAL") && (s.gpsMode.assign(x), true); }},
        {"gps_source", text(s.gpsSource)},
        {"gps_port", text(s.gpsPort)},
        {"latitude", text(s.latitude)},
        {"longitude", text(s.longitude)},
        {"relay", integer(s.relay, 0, 1)},
        {"relay_host", text(s.relayHost)},
        {"auto", flag(s.autoConnect)},
        {"caster_link", flag(s.casterLink)},
        {"srv_address", text(s.srvAddress)},
        {"srv_port", text(s.srvPort)},
        {"srv_mountpoint", text(s.srvMountpoint)},
        {"srv_user", text(s.srvUser)},
        {"srv_password", text(s.srvPassword)},
        {"srv_device", flag(s.srvIsDevice)},
        {"baud", [&s](std::string_view x) { return ParseRate(x, false, s.baudIndex); }},
        {"engine_baud", [&s](std::string_view x) { return ParseRate(x, true, s.engineBaudIndex); }},
        {"engine_running", flag(s.engineRunning)},
        {"reboot_ms", integer(s.rebootMs, 0, 600000)},
        {"otap", [&s](std::string_view x) { return ParseEnum(x, kOtapNames, s.otap); }},
        {"otap_step_ms", integer(s.otapStepMs, 0, 600000)},
        {"otap_firmware", text(s.otapFirmware)},
        {"silent", flag(faults.silent)},
        {"latency_ms", integer(faults.latencyMs, 0, 600000)},
        {"garbage", flag(faults.garbage)},
        {"drop_every", integer(faults.dropEvery, 0, INT_MAX)},
        {"double_first", flag(faults.doubleFirstChar)},
        {"quiet_on_wrong_speed", flag(faults.quietOnWrongSpeed)},
        {"unplug_after_lines", integer(faults.unplugAfterLines, 0, INT_MAX)},
        {"refuse",
         [&faults](std::string_view x) {
             // One command a setting (a word, or a word with comma-separated parts); repeated
             // settings add up.
             if (x.empty() || x.find(' ') != std::string_view::npos) return false;
             // Entries accumulate: two refuse settings refuse two commands. Refused matches an
             // entry as a prefix followed by the line's end, a blank or a comma.
             faults.refuse.emplace_back(x);
             return true;
         }},
        {"caster",
         [&s](std::string_view x) {
             // The split is at the last colon, so the port is what follows it. Declaring the same
             // host:port twice adds a second entry: FindCaster returns the first, while later
             // caster.* keys go to the second.
             const size_t colon = x.rfind(':');
             if (colon == std::string_view::npos || colon == 0 || colon + 1 == x.size()) return false;
             SimCaster c;
             c.host.assign(x.substr(0, colon));
             c.port.assign(x.substr(colon + 1));
             s.casters.push_back(std::move(c));
             return true;
         }},
    };
    // This prefix test runs before the table lookup, so no "caster.*" key can reach the setter
    // table.
    if (key.substr(0, 7) == "caster.") {
        if (s.casters.empty()) {
            error = std::string(key) + " before any caster=HOST:PORT";
            return false;
        }
        if (!CasterKey(s.casters.back(), key.substr(7), v, baseDir, error)) {
            // A reason CasterKey gave (unknown key, unreadable file) is kept. Otherwise the
            // generic message is used.
            if (error.empty()) error = "bad value for " + std::string(key) + ": " + std::string(v);
            return false;
        }
        return true;
    }
    const auto it = keys.find(key);
    if (it == keys.end()) {
        error = "unknown key " + std::string(key);
        return false;
    }
    // Every setter writes only a value it accepted.
    if (!it->second(v)) {
        error = "bad value for " + std::string(key) + ": " + std::string(v);
        return false;
    }
    return true;
}

bool ApplyAssignment(ModemState& state, SimFaults& faults, std::string_view assignment, const std::string& baseDir,
                     std::string& error)
{
    // Only the first '=' splits, so a value may itself contain '='.
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos) {
        error = "not key=value: " + std::string(assignment);
        return false;
    }
    return Apply(state, faults, assignment.substr(0, eq), assignment.substr(eq + 1), baseDir, error);
}

bool LoadFile(const std::string& path, ModemState& state, SimFaults& faults, std::string& error)
{
    std::string text;
    if (!ReadWholeFile(path, text)) {
        error = "cannot read " + path;
        return false;
    }
    const size_t slash = path.rfind('/');
    // Without a slash the base is ".". A path like "/x.cfg" gives an empty base, so relative table
    // names are then used as written.
    const std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
    int number = 0;
    // number counts blank and comment lines too, so it matches the line's position in the file.
    for (const std::string& raw : SimText::Split(text, '\n')) {
        ++number;
        const std::string_view line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        // Loading stops at the first bad line. Settings from earlier lines stay applied.
        if (!ApplyAssignment(state, faults, line, baseDir, error)) {
            error = path + ":" + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

} // namespace SimConfig

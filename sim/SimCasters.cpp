// The caster lines: the modem relays a caster's source table or links itself to a
// mountpoint (or to another modem).
#include <algorithm>

#include "sim/SimModem.h"
#include "sim/SimTables.h"
#include "sim/SimText.h"

namespace {
// What the modem hears before it gives up on a host that does not answer.
constexpr int kUnknownHostMs = 300;
// From the end of the table to the caster closing the connection.
constexpr int kShutdownMs = 100;

// Fields hold the text as written. credentials records that a " user:password" part was present,
// even when user or password is empty.
struct CasterRequest {
    std::string host, port, mountpoint, user, password;
    bool credentials = false;
};

// "[1,|2,]host:port[/mountpoint][ user:password]"; false when the line cannot be read.
bool ParseRequest(std::string_view args, bool withMountpoint, CasterRequest& rq)
{
    // A leading "1," or "2," is removed and not kept, so both forms parse the same.
    if (args.substr(0, 2) == "1," || args.substr(0, 2) == "2,") args.remove_prefix(2);
    // Only the first blank separates the target from the credentials. Those are split at their
    // first colon, so a password may hold colons and blanks.
    const size_t blank = args.find(' ');
    std::string_view target = args.substr(0, blank);
    if (blank != std::string_view::npos) {
        const std::string_view cred = args.substr(blank + 1);
        const size_t colon = cred.find(':');
        if (colon == std::string_view::npos) return false;
        rq.user.assign(cred.substr(0, colon));
        rq.password.assign(cred.substr(colon + 1));
        rq.credentials = true;
    }
    // Example: "host:2101/MP" gives mountpoint "MP" and leaves "host:2101" as the target. A
    // missing or empty mountpoint fails.
    if (withMountpoint) {
        const size_t slash = target.find('/');
        if (slash == std::string_view::npos || slash + 1 == target.size()) return false;
        rq.mountpoint.assign(target.substr(slash + 1));
        target = target.substr(0, slash);
    }
    // The split is at the last colon. An empty host, or a port that is empty or not all digits,
    // fails.
    const size_t colon = target.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == target.size()) return false;
    rq.host.assign(target.substr(0, colon));
    rq.port.assign(target.substr(colon + 1));
    return std::all_of(rq.port.begin(), rq.port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host and port texts must match exactly, so "2101" and "02101" differ. The first matching
// caster is returned.
const SimCaster* FindCaster(const std::vector<SimCaster>& casters, const CasterRequest& rq)
{
    for (const SimCaster& c : casters)
        if (c.host == rq.host && c.port == rq.port) return &c;
    return nullptr;
}

// Offsets where the table is cut for n silences: evenly spread, each moved to the next line
// start so a silence falls between records, as a caster's writes do.
std::vector<size_t> GapCuts(const std::string& table, size_t n)
{
    std::vector<size_t> cuts;
    for (size_t k = 1; k <= n; ++k) {
        // Example: a 100-byte table with two gaps starts at offsets 33 and 66. Each moves past the
        // next newline, or stays mid-line when none follows. The max keeps the cuts in
        // non-decreasing order.
        size_t at = table.size() * k / (n + 1);
        const size_t nl = table.find('\n', at);
        if (nl != std::string::npos) at = nl + 1;
        at = std::max(at, cuts.empty() ? size_t(0) : cuts.back());
        cuts.push_back(std::min(at, table.size()));
    }
    return cuts;
}
} // namespace

SimModem::Reply SimModem::CasterLine(const std::string& line, bool& known)
{
    std::string args;
    known = true;
    if (SimText::Keyword(line, "#CONNECT2", args)) {
        CasterRequest rq;
        // Credentials are refused with a bare ERROR and no CMD_OK. No caster is looked up, so any
        // host:port is accepted.
        if (!ParseRequest(args, false, rq) || rq.credentials) return {{"ERROR\r\n"}};
        ModemState& s = state_;
        s.srvAddress = rq.host;
        s.srvPort = rq.port;
        s.srvMountpoint = s.srvUser = s.srvPassword = "null";
        // srvIsDevice makes ADDRSERVER? print the short four-field form.
        s.srvIsDevice = true;
        s.casterLink = true;
        return {{"OK\r\n"}};
    }
    if (SimText::Keyword(line, "#LIST", args)) return ListTable(args);
    if (SimText::Keyword(line, "#CONNECT", args)) return ConnectCaster(args);
    known = false;
    return {};
}

SimModem::Reply SimModem::ListTable(std::string_view args)
{
    CasterRequest rq;
    // CMD_OK leaves at once. The caster's answer follows after its delay; an unknown host answers
    // after kUnknownHostMs.
    if (!ParseRequest(args, false, rq)) return {{"CMD_ERROR\r\n"}};
    Reply r{{"CMD_OK\r\n"}};
    const SimCaster* c = FindCaster(state_.casters, rq);
    if (!c) {
        r.push_back({"ERROR 4_1\r\n", kUnknownHostMs});
        return r;
    }
    const std::string& table = c->sourceTable;
    switch (c->list) {
    case SimCaster::List::CmdError:
        // This case replaces CMD_OK rather than following it.
        return {{"CMD_ERROR\r\n"}};
    case SimCaster::List::Error4_1:
        r.push_back({"ERROR 4_1\r\n", c->answerMs});
        return r;
    case SimCaster::List::Error4_2:
        r.push_back({"ERROR 4_2\r\n", c->answerMs});
        return r;
    case SimCaster::List::Error5:
        r.push_back({"ERROR 5\r\n", c->answerMs});
        return r;
    case SimCaster::List::SilentMidStream: {
        // The link dies halfway: part of the table, then nothing at all.
        size_t half = table.size() / 2;
        const size_t nl = table.find('\n', half);
        if (nl != std::string::npos) half = nl + 1;
        if (half > 0) r.push_back({table.substr(0, half), c->answerMs});
        return r;
    }
    case SimCaster::List::Table:
        break;
    }
    // Example: answerMs 1000 and gaps {200, 500} give three pieces, starting 1000, 200 and 500 ms
    // after the previous output ends. An empty piece passes its gap on to the next one.
    const std::vector<size_t> cuts = GapCuts(table, c->gapsMs.size());
    size_t from = 0;
    int gap = c->answerMs;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t to = k < cuts.size() ? cuts[k] : table.size();
        if (to > from) {
            r.push_back({table.substr(from, to - from), gap});
            gap = 0;
        }
        if (k < cuts.size()) gap += c->gapsMs[k];
        from = to;
    }
    // The caster closes the connection after its table; the modem says so.
    std::string end = (!table.empty() && table.back() != '\n') ? "\r\n" : "";
    // After a piece, gap holds only the trailing gaps. For an empty table it still holds answerMs,
    // so SHUTDOWN comes answerMs + 100 ms after CMD_OK.
    r.push_back({end + "SHUTDOWN\r\n<OK\r\n", gap + kShutdownMs});
    return r;
}

SimModem::Reply SimModem::ConnectCaster(std::string_view args)
{
    CasterRequest rq;
    if (!ParseRequest(args, true, rq)) return {{"CMD_ERROR\r\n"}};
    Reply r{{"CMD_OK\r\n"}};
    const SimCaster* c = FindCaster(state_.casters, rq);
    if (!c) {
        r.push_back({"ERROR 4_1\r\n", kUnknownHostMs});
        return r;
    }
    // answer appends one line after the caster's answer delay and returns a copy of the whole
    // reply.
    auto answer = [&](const char* text) {
        r.push_back({std::string(text) + "\r\n", c->answerMs});
        return r;
    };
    switch (c->connect) {
    case SimCaster::Connect::CmdError:
        return {{"CMD_ERROR\r\n"}};
    case SimCaster::Connect::Error4_1:
        return answer("ERROR 4_1");
    case SimCaster::Connect::Error4_2:
        return answer("ERROR 4_2");
    case SimCaster::Connect::Error4_3:
        return answer("ERROR 4_3");
    case SimCaster::Connect::Error5:
        return answer("ERROR 5");
    case SimCaster::Connect::Silent:
        // CMD_OK alone, then nothing more.
        return r;
    case SimCaster::Connect::Ok:
        break;
    }
    // A caster with neither user nor password accepts any credentials, or none. Otherwise both
    // must be given and match exactly.
    const bool wantsCredentials = !c->user.empty() || !c->password.empty();
    if (wantsCredentials && (!rq.credentials || rq.user != c->user || rq.password != c->password))
        return answer("ERROR 4_2");
    // The mountpoint is checked against the caster's source table only when check_mountpoint is
    // on.
    if (c->checkMountpoint && !SimTables::HasMountpoint(c->sourceTable, rq.mountpoint)) return answer("ERROR 4_3");
    ModemState& s = state_;
    s.srvAddress = rq.host;
    s.srvPort = rq.port;
    s.srvMountpoint = rq.mountpoint;
    // Given credentials pass through OrNull; without them both fields become "null".
    s.srvUser = rq.credentials ? SimText::OrNull(rq.user) : "null";
    s.srvPassword = rq.credentials ? SimText::OrNull(rq.password) : "null";
    s.srvIsDevice = false;
    s.casterLink = true;
    return answer("<OK");
}

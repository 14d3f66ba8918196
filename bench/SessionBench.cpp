// Connect, Disconnect and polling of the main window against telvarion-sim in real time.
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "bench/Benches.h"
#include "bench/SessionRig.h"
#include "link/Commands.h"
#include "platform/DebugOut.h"

namespace bench {

void Note(const BenchOptions& o, const char* fmt, ...)
{
    if (!o.verbose) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

void Problem(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::fputs("telvarion-bench: ", stderr);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fputc('\n', stderr);
}

namespace {
// What the protocol itself costs on a path: fixed pauses and the line time of its bytes.
constexpr double kLinePauseMs = 300;             // after every line sent
constexpr double kDrainMs = 50 + 50 + 500;       // settle, purge, settle, one quiet read
constexpr double kHandshakeBudgetMs = 1000;      // StopThreads' twenty 50 ms waits

bool StartsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}

std::string Stripped(std::string_view line)
{
    std::string out;
    for (char c : line)
        if (c != '\r' && c != '\n') out.push_back(c);
    return out;
}

// The bytes behind one escaped simulator log text ("\r", "\n", "\\", "\xNN" are one each).
size_t UnescapedSize(std::string_view s)
{
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++n) {
        if (s[i] != '\\' || i + 1 >= s.size()) {
            ++i;
            continue;
        }
        i += s[i + 1] == 'x' ? 4 : 2;
    }
    return n;
}

// The program's side of the connect path, from its debug lines: every line it sent until
// polling began, and the drains (each probe outside an exchange follows one).
struct SentSide {
    std::vector<std::string> lines; // as sent, CR LF included
    int pauses = 0;                 // lines sent or not: the pause follows either way
    int drains = 0;
    int scanned = 0;                // probes of a speed scan: not the path measured
    size_t bytes = 0;
};

SentSide ProgramSide(const std::vector<std::string>& debug)
{
    static constexpr std::string_view kOk = "OK CMD: ", kErr = "ERROR CMD: ";
    SentSide s;
    bool reading = false;
    for (const std::string& d : debug) {
        if (d == "m_Reading=TRUE\r\n") reading = true;
        if (d == "m_Reading=FALSE\r\n") reading = false;
        const bool ok = StartsWith(d, kOk);
        if (!ok && !StartsWith(d, kErr)) continue;
        const std::string text = d.substr(ok ? kOk.size() : kErr.size());
        if (text == Cmd::kApnState) break; // the first polling turn
        ++s.pauses;
        if (ok) {
            s.lines.push_back(text);
            s.bytes += text.size();
        }
        if (text == Cmd::kDevice) ++(reading ? s.scanned : s.drains);
    }
    return s;
}

// The modem's side, from its verbose log: the bytes it sent in answer to the first `lines`
// lines it heard; false when those lines are not the ones the program sent.
bool ModemSide(const std::string& log, const std::vector<std::string>& sent, size_t& bytes,
               std::string& why)
{
    static constexpr std::string_view kHeard = "telvarion-sim <- ", kSaid = "telvarion-sim -> ";
    bytes = 0;
    size_t heard = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string_view line(log.data() + at, end - at);
        at = end + 1;
        if (StartsWith(line, kHeard)) {
            const std::string_view text = line.substr(kHeard.size());
            if (heard == sent.size()) return true; // polling: past the path
            if (Stripped(sent[heard]) != text) {
                // Both sides carry the lines as sent: printed, they are masked as the log is.
                why = "the modem heard \"" + DebugOut::Masked(text) + "\" for \"" +
                      DebugOut::Masked(Stripped(sent[heard])) + "\"";
                return false;
            }
            ++heard;
        } else if (StartsWith(line, kSaid) && heard > 0) {
            bytes += UnescapedSize(line.substr(kSaid.size()));
        }
    }
    if (heard == sent.size()) return true;
    why = "the modem log has fewer lines than the program sent";
    return false;
}

struct ConnectRun {
    double ms = 0, floorMs = 0;
};

bool OneConnect(const BenchOptions& o, ConnectRun& run)
{
    RigOptions ro;
    ro.baudIndex = o.connectBaud;
    ro.simVerbose = true;
    ro.attachCom = o.attachCom;
    ro.attachLog = o.attachLog;
    SessionRig rig(ro);
    if (!rig.Error().empty()) {
        Problem("connect: %s", rig.Error().c_str());
        return false;
    }
    DeviceSession& s = rig.Session();
    DebugOut::Clear();
    const int64_t t0 = NowUs();
    rig.Connect();
    std::string why;
    if (!rig.WaitFor([&] { return s.m_Connected.load() == 1; }, 60000, why)) {
        Problem("connect: no connection: %s", why.c_str());
        return false;
    }
    const int64_t t1 = NowUs();
    const std::vector<std::string> debug = DebugOut::Lines();
    rig.Dlg().Disconnect();
    rig.Sim().Stop(); // its log is complete now

    const SentSide sent = ProgramSide(debug);
    if (sent.scanned > 0 || sent.drains != 1) {
        Problem("connect: the modem was not found by the first probe (%d drains, %d scan probes)",
                sent.drains, sent.scanned);
        return false;
    }
    size_t received = 0;
    if (!ModemSide(rig.SimLog(), sent.lines, received, why)) {
        Problem("connect: %s", why.c_str());
        return false;
    }
    const double baud = BaudRateOf(o.connectBaud);
    const double lineMs = double(sent.bytes + received) * 10.0 * 1000.0 / baud;
    run.ms = double(t1 - t0) / 1000.0;
    run.floorMs = sent.drains * kDrainMs + sent.pauses * kLinePauseMs + lineMs;
    Note(o,
         "connect: %.1f ms, floor %.1f ms = %d drains x %.0f + %d lines x %.0f + %d bytes "
         "sent + %d received at %.0f bit/s (%.1f ms)",
         run.ms, run.floorMs, sent.drains, kDrainMs, sent.pauses, kLinePauseMs, int(sent.bytes),
         int(received), baud, lineMs);
    return true;
}

// Offsets into the configuration query at which Disconnect is pressed: inside the pause
// after a line and inside the reads of one attempt, first attempt and later ones.
constexpr int kDisconnectOffsetsMs[] = {150, 1400, 2950, 4300, 620, 5650, 3400, 2100};

bool OneDisconnect(const BenchOptions& o, int offsetMs, double& ms)
{
    RigOptions ro;
    ro.baudIndex = 2;
    // Time to silence the modem between hearing "#GETCFG?" and starting its answer.
    ro.simExtra = {"latency_ms=150"};
    SessionRig rig(ro);
    if (!rig.Error().empty()) {
        Problem("disconnect: %s", rig.Error().c_str());
        return false;
    }
    DeviceSession& s = rig.Session();
    DebugOut::Clear();
    const std::string query = std::string("OK CMD: ") + std::string(Cmd::kGetCfg);
    rig.Connect();
    std::string why;
    if (!rig.WaitFor([&] { return DebugOut::Contains(query); }, 30000, why)) {
        Problem("disconnect: no configuration query: %s", why.c_str());
        return false;
    }
    const int64_t sentAt = NowUs();
    if (!rig.Sim().Pause()) {
        Problem("disconnect: cannot silence a modem this bench did not start");
        return false;
    }
    SleepMs(offsetMs - (NowUs() - sentAt) / 1000);
    const std::string next = std::string("OK CMD: ") + std::string(Cmd::kGetGga);
    if (s.m_Link.m_Reading.load() != 1 || s.m_Connected.load() != 0 || DebugOut::Contains(next)) {
        Problem("disconnect: the worker is not inside the configuration query");
        return false;
    }
    const int64_t t1 = NowUs();
    rig.Dlg().Disconnect();
    const int64_t t2 = NowUs();
    if (!rig.IdleLook()) {
        Problem("disconnect: no idle look after Disconnect");
        return false;
    }
    if (DebugOut::Contains("Counter=20\r\n")) Note(o, "disconnect: the handshake ran out");
    ms = double(t2 - t1) / 1000.0;
    Note(o, "disconnect: %.2f ms, %d ms into the query", ms, offsetMs);
    return true;
}
} // namespace

bool ConnectBench(const BenchOptions& o, Samples& out)
{
    ConnectRun run;
    if (!OneConnect(o, run)) return false; // warm-up: first use of the code and the files
    for (int i = 0; i < o.repeat; ++i) {
        if (!OneConnect(o, run)) return false;
        out["connect_vs_floor"].push_back(run.ms / run.floorMs);
    }
    return true;
}

bool DisconnectBench(const BenchOptions& o, Samples& out)
{
    constexpr int kOffsets = int(sizeof kDisconnectOffsetsMs / sizeof kDisconnectOffsetsMs[0]);
    for (int i = 0; i < o.repeat; ++i) {
        double ms = 0;
        if (!OneDisconnect(o, kDisconnectOffsetsMs[i % kOffsets], ms)) return false;
        out["disconnect_ms_ratio"].push_back(ms / kHandshakeBudgetMs);
    }
    return true;
}

} // namespace bench

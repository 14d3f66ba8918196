// The source table: the whole fetch through telvarion-sim at 115200 bit/s, and the parser
// alone beside awk.
#include <string>
#include <vector>

#include "bench/Benches.h"
#include "bench/SessionRig.h"
#include "caster/SourceTable.h"
#include "platform/DebugOut.h"
#include "sim/SimTables.h"

namespace bench {

namespace {
constexpr int kFetchBaud = 4; // 115200
constexpr double kLinePauseMs = 300;
constexpr double kClosingWaitMs = 1000; // between "SHUTDOWN" and "<OK"

int LinesSent(const std::vector<std::string>& debug)
{
    int n = 0;
    for (const std::string& d : debug)
        if (d.rfind("OK CMD: ", 0) == 0 || d.rfind("ERROR CMD: ", 0) == 0) ++n;
    return n;
}

// The file awk reads: the table as the modem relays it, repeated to about `megabytes`.
struct ParseInput {
    std::string table;
    int copies = 0;
    size_t Bytes() const { return table.size() * size_t(copies); }
};

// Time a walk took: CPU time decides (another process on the machine can take the processor
// from a 50 ms run, not add instructions to it); wall time is shown beside it.
struct Took {
    double cpuSeconds = 0, wallSeconds = 0;
};

// The parser over every copy of the table, a fresh listing per copy as in the program; false
// when a copy does not parse to the whole table.
bool ParserRun(const ParseInput& in, int records, Took& took)
{
    std::vector<SourceEntry> table;
    int count = 0;
    const auto* data = reinterpret_cast<const uint8_t*>(in.table.data());
    const int64_t cpu0 = ThreadCpuUs(), wall0 = NowUs();
    for (int c = 0; c < in.copies; ++c) {
        SourceTableParser parser(table, count);
        parser.Feed(data, in.table.size());
        if (parser.Stopped() != SourceTableParser::Stop::End || count != records) return false;
    }
    took.cpuSeconds = double(ThreadCpuUs() - cpu0) / 1e6;
    took.wallSeconds = double(NowUs() - wall0) / 1e6;
    return true;
}

bool AwkRun(const std::vector<std::string>& awk, Took& took)
{
    int64_t cpu = 0;
    const int64_t wall0 = NowUs();
    if (RunQuiet(awk, &cpu) != 0) return false;
    took.wallSeconds = double(NowUs() - wall0) / 1e6;
    took.cpuSeconds = double(cpu) / 1e6;
    return true;
}
} // namespace

bool FetchBench(const BenchOptions& o, Samples& out)
{
    const size_t tableBytes = SimTables::Synthetic(o.records).size();
    const double baud = BaudRateOf(kFetchBaud);
    const double tableLineMs = double(tableBytes) * 10.0 * 1000.0 / baud;
    for (int i = 0; i < o.repeat; ++i) {
        RigOptions ro;
        ro.baudIndex = kFetchBaud;
        ro.simExtra = {"caster.records=" + std::to_string(o.records)};
        SessionRig rig(ro);
        if (!rig.Error().empty()) {
            Problem("sourcetable: %s", rig.Error().c_str());
            return false;
        }
        DeviceSession& s = rig.Session();
        rig.Connect();
        std::string why;
        if (!rig.WaitFor([&] { return s.m_PollTurns.load() >= 1; }, 60000, why)) {
            Problem("sourcetable: not polling: %s", why.c_str());
            return false;
        }
        // As the caster link does: the worker held, then the fetch on this thread.
        rig.Dlg().PauseWorker("CONNECT");
        DebugOut::Clear();
        const std::vector<ThreadTime> threads0 = ThreadTimes();
        const int64_t cpu0 = ProcessCpuUs(), wall0 = NowUs();
        const bool ok = FetchSourceTable(s, &rig.Dlg());
        const int64_t cpu1 = ProcessCpuUs(), wall1 = NowUs();
        Note(o, "sourcetable: threads %s", ThreadTimesBetween(threads0, ThreadTimes()).c_str());
        const std::vector<std::string> debug = DebugOut::Lines();
        rig.Dlg().ResumeWorker();
        if (!ok || s.m_SourceCount != o.records) {
            const auto boxes = rig.Boxes().BoxTexts();
            Problem("sourcetable: the fetch failed (%d records%s%s)", s.m_SourceCount,
                    boxes.empty() ? "" : ", ", boxes.empty() ? "" : boxes.front().c_str());
            return false;
        }
        const double ms = double(wall1 - wall0) / 1000.0;
        const double pct = 100.0 * double(cpu1 - cpu0) / double(wall1 - wall0);
        const int lines = LinesSent(debug);
        const double floorMs = tableLineMs + lines * kLinePauseMs + kClosingWaitMs;
        Note(o,
             "sourcetable: %.1f ms for %zu table bytes (%.1f ms on the line), %.2f %% CPU; "
             "with %d lines x %.0f ms and the %.0f ms closing wait the floor is %.1f ms "
             "(ratio %.4f)",
             ms, tableBytes, tableLineMs, pct, lines, kLinePauseMs, kClosingWaitMs, floorMs,
             ms / floorMs);
        out["sourcetable_vs_linerate"].push_back(ms / tableLineMs);
        out["sourcetable_vs_floor"].push_back(ms / floorMs);
        out["sourcetable_cpu_pct"].push_back(pct);
    }
    return true;
}

bool ParseBench(const BenchOptions& o, Samples& out)
{
    ParseInput in;
    in.table = SimTables::Synthetic(o.records);
    const size_t want = size_t(o.parseMegabytes) * 1000 * 1000;
    in.copies = int((want + in.table.size() - 1) / in.table.size());
    TempDir dir;
    std::string file;
    file.reserve(in.Bytes());
    for (int c = 0; c < in.copies; ++c) file += in.table;
    if (!dir.Ok() || !dir.Write("sourcetable.txt", file)) {
        Problem("parse: cannot write the table file");
        return false;
    }
    const std::vector<std::string> awk = {"awk", "-F;", "/^STR;/ && $4 ~ /^[RC]/",
                                          dir.File("sourcetable.txt")};
    const double mb = double(in.Bytes()) / 1e6;
    // Untimed first runs: the file in the page cache, the parser's table at its size.
    Took parser, awkTook;
    if (!AwkRun(awk, awkTook)) {
        Problem("parse: awk did not run");
        return false;
    }
    if (!ParserRun(in, o.records, parser)) {
        Problem("parse: the parser did not walk the table to its end");
        return false;
    }
    const int runs = std::max(o.repeat, 5);
    for (int i = 0; i < runs; ++i) {
        // Side by side, so both see the same machine.
        if (!ParserRun(in, o.records, parser) || !AwkRun(awk, awkTook)) return false;
        const double parserRate = mb / parser.cpuSeconds, awkRate = mb / awkTook.cpuSeconds;
        Note(o,
             "parse: %.1f MB, parser %.4f s CPU (%.4f s wall), %.1f MB/s; awk %.4f s CPU "
             "(%.4f s wall), %.1f MB/s",
             mb, parser.cpuSeconds, parser.wallSeconds, parserRate, awkTook.cpuSeconds,
             awkTook.wallSeconds, awkRate);
        out["parse_mb_per_s"].push_back(parserRate);
        out["parse_vs_awk"].push_back(parserRate / awkRate);
    }
    return true;
}

} // namespace bench

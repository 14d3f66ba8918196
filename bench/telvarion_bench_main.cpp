// telvarion-bench: the program's own code in real time against telvarion-sim, one
// "name value" line a figure (see bench/README.md).
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/SimHost.h"
#include "platform/DebugOut.h"

namespace {

using namespace bench;

struct Group {
    std::vector<const char*> figures;
    bool (*run)(const BenchOptions&, Samples&);
};

const Group kGroups[] = {
    {{"connect_vs_floor"}, ConnectBench},
    {{"disconnect_ms_ratio"}, DisconnectBench},
    {{"poll_cpu_pct"}, PollBench},
    {{"sourcetable_vs_linerate", "sourcetable_cpu_pct", "sourcetable_vs_floor"}, FetchBench},
    {{"parse_mb_per_s", "parse_vs_awk"}, ParseBench},
    {{"update_vs_floor"}, UpdateBench},
    {{"chooser_filter_ms_per_1000"}, ChooserBench},
};

const char kUsage[] =
    "usage: telvarion-bench [--only NAME[,NAME]...] [--repeat N] [--verbose]\n"
    "                       [--sim PATH] [--poll-seconds S] [--records N] [--connect-speed INDEX]\n"
    "                       [--attach COMn --sim-log PATH]\n"
    "Prints one \"name value\" line a figure (the median of the runs); --verbose adds every\n"
    "run, what its floor is made of, and min/median/max, on standard error.\n"
    "figures: connect_vs_floor disconnect_ms_ratio poll_cpu_pct sourcetable_vs_linerate\n"
    "         sourcetable_cpu_pct sourcetable_vs_floor parse_mb_per_s parse_vs_awk\n"
    "         update_vs_floor chooser_filter_ms_per_1000\n";

bool KnownFigure(const std::string& name)
{
    for (const Group& g : kGroups)
        for (const char* f : g.figures)
            if (name == f) return true;
    return false;
}

bool ParseNumber(const char* text, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < lo || v > hi) return false;
    out = int(v);
    return true;
}

// "COM5" (or "com5"): 5.
bool ParseCom(const char* text, int& out)
{
    const std::string t = text;
    if (t.size() < 4 || (t.compare(0, 3, "COM") != 0 && t.compare(0, 3, "com") != 0)) return false;
    return ParseNumber(text + 3, 1, 255, out);
}

} // namespace

int main(int argc, char** argv)
{
    BenchOptions o;
    std::set<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--verbose" || a == "-v") {
            o.verbose = true;
        } else if (a == "--only" && more) {
            std::string list = argv[++i];
            for (size_t at = 0; at <= list.size();) {
                size_t comma = list.find(',', at);
                if (comma == std::string::npos) comma = list.size();
                const std::string name = list.substr(at, comma - at);
                if (!KnownFigure(name)) {
                    std::fprintf(stderr, "telvarion-bench: no figure named \"%s\"\n%s",
                                 name.c_str(), kUsage);
                    return 2;
                }
                only.insert(name);
                at = comma + 1;
            }
        } else if (a == "--repeat" && more && ParseNumber(argv[i + 1], 1, 1000, o.repeat)) {
            ++i;
        } else if (a == "--poll-seconds" && more &&
                   ParseNumber(argv[i + 1], 1, 3600, o.pollSeconds)) {
            ++i;
        } else if (a == "--records" && more && ParseNumber(argv[i + 1], 1, 100000, o.records)) {
            ++i;
        } else if (a == "--connect-speed" && more &&
                   ParseNumber(argv[i + 1], 0, 4, o.connectBaud)) {
            ++i;
        } else if (a == "--attach" && more && ParseCom(argv[i + 1], o.attachCom)) {
            ++i;
        } else if (a == "--sim-log" && more) {
            o.attachLog = argv[++i];
        } else if (a == "--sim" && more) {
            SimExecutable() = argv[++i];
        } else {
            std::fprintf(stderr, "telvarion-bench: bad or incomplete option %s\n%s", a.c_str(),
                         kUsage);
            return 2;
        }
    }
    std::string why;
    if (o.attachCom > 0) {
        // Only the connect path needs nothing of the simulator but its log.
        if (o.attachLog.empty() || only != std::set<std::string>{"connect_vs_floor"}) {
            std::fprintf(stderr,
                         "telvarion-bench: --attach needs --sim-log and --only connect_vs_floor\n%s",
                         kUsage);
            return 2;
        }
    } else if (!CanStartSim(why)) {
        std::fprintf(stderr, "telvarion-bench: %s\n", why.c_str());
        return 2;
    }
    InstallInterruptHandlers();
    DebugOut::SetCapacity(16384);

    int status = 0;
    for (const Group& g : kGroups) {
        bool wanted = only.empty();
        for (const char* f : g.figures) wanted = wanted || only.count(f);
        if (!wanted) continue;
        Samples samples;
        if (!g.run(o, samples)) status = 1;
        for (const char* f : g.figures) {
            if ((!only.empty() && !only.count(f)) || samples[f].empty()) continue;
            const Summary s = Summarize(samples[f]);
            std::printf("%s %.4g\n", f, s.median);
            std::fflush(stdout);
            Note(o, "%s: min %.4g median %.4g max %.4g (%d runs)", f, s.min, s.median, s.max,
                 int(samples[f].size()));
        }
    }
    return status;
}

// The bench on Windows: telvarion-sim is a Linux program, so the connect path is measured
// against one started outside (--attach); the figures that start their own simulator or read
// Linux's per-thread clocks are measured on Linux.
#include "bench/BenchSupport.h"
#include "bench/Benches.h"
#include "bench/SimHost.h"

namespace bench {

namespace {
constexpr const char* kLinuxOnly = "telvarion-sim is a Linux program: start it on a COM port "
                                   "and measure connect_vs_floor with --attach COMn";

bool OnLinuxOnly(const char* figure)
{
    Problem("%s: measured on Linux only", figure);
    return false;
}
} // namespace

std::unique_ptr<SimHost> StartSim(const std::string&, int, const std::vector<std::string>&, bool,
                                  const std::string&, std::string& why)
{
    why = kLinuxOnly;
    return nullptr;
}

bool CanStartSim(std::string& why)
{
    why = kLinuxOnly;
    return false;
}

void InstallInterruptHandlers() {} // no child processes to end

std::string& SimExecutable()
{
    static std::string path = "telvarion-sim";
    return path;
}

bool PollBench(const BenchOptions&, Samples&) { return OnLinuxOnly("poll_cpu_pct"); }
bool FetchBench(const BenchOptions&, Samples&) { return OnLinuxOnly("sourcetable_vs_linerate"); }
bool ParseBench(const BenchOptions&, Samples&) { return OnLinuxOnly("parse_mb_per_s"); }
bool UpdateBench(const BenchOptions&, Samples&) { return OnLinuxOnly("update_vs_floor"); }
bool ChooserBench(const BenchOptions&, Samples&) { return OnLinuxOnly("chooser_filter_ms_per_1000"); }

} // namespace bench

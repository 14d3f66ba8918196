// The simulator as this bench's own child process.
#include "bench/BenchSupport.h"
#include "bench/SimHost.h"

#include <signal.h>
#include <unistd.h>

#include "tests/support/SimLauncher.h"

namespace bench {

namespace {
// A simulator started as a child through SimLauncher, whose standard error is read back from
// logPath_ as its log.
class ChildSim : public SimHost {
public:
    ChildSim(const SimLauncher::Options& o) : logPath_(o.errPath), sim_(o) {}
    bool Ready() { return sim_.Ready(); }
    bool Pause() override
    {
        sim_.Pause();
        // A child can always be paused, unlike an attached simulator.
        return true;
    }
    void Stop() override { sim_.Stop(); }
    std::string Log() const override { return ReadFile(logPath_); }

private:
    std::string logPath_;
    SimLauncher sim_;
};

// Kills every launched simulator, then restores the default action and raises the signal again, so
// the process ends as that signal would have ended it.
void OnSignal(int sig)
{
    SimLauncher::KillAll();
    signal(sig, SIG_DFL);
    raise(sig);
}
} // namespace

std::unique_ptr<SimHost> StartSim(const std::string& dir, int com,
                                  const std::vector<std::string>& settings, bool verbose,
                                  const std::string& logPath, std::string& why)
{
    auto sim = std::make_unique<ChildSim>(
        SimLauncher::Options{SimExecutable(), dir, com, settings, verbose, logPath});
    if (!sim->Ready()) {
        // The log text is added because it usually says why the child failed.
        why = "telvarion-sim did not start (" + SimExecutable() + "): " + ReadFile(logPath);
        return nullptr;
    }
    return sim;
}

bool CanStartSim(std::string& why)
{
    if (access(SimExecutable().c_str(), X_OK) == 0) return true;
    why = "no simulator at " + SimExecutable() + " (use --sim)";
    return false;
}

void InstallInterruptHandlers()
{
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    // A write to a closed pipe or socket then fails with an error instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
}

} // namespace bench

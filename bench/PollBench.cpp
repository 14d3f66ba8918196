// The main window's polling against telvarion-sim: the CPU it costs, from Linux's clocks.
#include "bench/Benches.h"
#include "bench/SessionRig.h"

namespace bench {

bool PollBench(const BenchOptions& o, Samples& out)
{
    for (int i = 0; i < o.repeat; ++i) {
        RigOptions ro;
        // Each sample gets a fresh rig, with its own directory, simulator and window, so samples
        // do not share state.
        SessionRig rig(ro);
        if (!rig.Error().empty()) {
            Problem("poll: %s", rig.Error().c_str());
            return false;
        }
        DeviceSession& s = rig.Session();
        rig.Connect();
        std::string why;
        // From the second turn on the loop runs as it will for hours.
        if (!rig.WaitFor([&] { return s.m_PollTurns.load() >= 2; }, 60000, why)) {
            Problem("poll: not polling: %s", why.c_str());
            return false;
        }
        const int turns0 = s.m_PollTurns.load();
        const std::vector<ThreadTime> threads0 = ThreadTimes();
        // This thread only sleeps from here on, so almost all the process CPU measured over the
        // window is the session's own threads.
        const int64_t cpu0 = ProcessCpuUs(), wall0 = NowUs();
        SleepMs(int64_t(o.pollSeconds) * 1000);
        const int64_t cpu1 = ProcessCpuUs(), wall1 = NowUs();
        Note(o, "poll: threads %s", ThreadTimesBetween(threads0, ThreadTimes()).c_str());
        const int turns = s.m_PollTurns.load() - turns0;
        // The sample counts only if the session stayed connected and finished at least one more
        // turn during the window.
        if (s.m_Connected.load() != 1 || turns < 1) {
            Problem("poll: the session stopped polling");
            return false;
        }
        // For example, 50 ms of CPU over a 20,000 ms window gives 0.25 %.
        const double pct = 100.0 * double(cpu1 - cpu0) / double(wall1 - wall0);
        Note(o, "poll: %.3f %% CPU, %.0f ms CPU in %.0f ms, %d turns", pct,
             double(cpu1 - cpu0) / 1000.0, double(wall1 - wall0) / 1000.0, turns);
        out["poll_cpu_pct"].push_back(pct);
    }
    return true;
}

} // namespace bench

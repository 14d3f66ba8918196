/*
 * Keeps a bounded, mutex-guarded list of signal-level runs: Record extends the last run while the
 * level repeats and opens a new one when the level changes or a gap came before, Lost appends one
 * gap marker, and Clear empties the list. Each of the three bumps a generation counter, so a
 * reader can copy Runs only after Generation moved. SignalPlotPoints turns such a copy into
 * step-plot points in seconds from the first run.
 */
#include "session/SignalHistory.h"

#include <algorithm>

void SignalHistory::Record(int64_t ms, int level)
{
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
    // A gap ends the line, so a level after a gap opens a new run even when it equals the level
    // before. Example: Record(1000,3) then Record(2000,3) gives one run 1000..2000 at level 3.
    if (!runs_.empty() && !runs_.back().gap && runs_.back().level == level) {
        // max keeps toMs from moving back when an older time arrives late.
        runs_.back().toMs = std::max(runs_.back().toMs, ms);
        return;
    }
    runs_.push_back(Run{ms, ms, level, false});
    // Dropping the front keeps at most kCapacity runs, oldest first out.
    if (runs_.size() > kCapacity) runs_.erase(runs_.begin());
}

void SignalHistory::Lost(int64_t ms)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Nothing seen yet, or already lost: no new break.
    if (runs_.empty() || runs_.back().gap) return;
    ++generation_;
    runs_.push_back(Run{ms, ms, -1, true});
    if (runs_.size() > kCapacity) runs_.erase(runs_.begin());
}

void SignalHistory::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    ++generation_;
    runs_.clear();
}

std::vector<SignalHistory::Run> SignalHistory::Runs() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return runs_;
}

uint64_t SignalHistory::Generation() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return generation_;
}

std::vector<PlotPoint> SignalPlotPoints(const std::vector<SignalHistory::Run>& runs)
{
    std::vector<PlotPoint> points;
    if (runs.empty()) return points;
    const int64_t origin = runs.front().fromMs;
    const auto x = [origin](int64_t ms) { return double(ms - origin) / 1000.0; };
    for (size_t i = 0; i < runs.size(); ++i) {
        const SignalHistory::Run& r = runs[i];
        if (r.gap) {
            points.push_back(PlotPoint{x(r.fromMs), 0, true});
            continue;
        }
        const double y = (r.level >= -1 && r.level <= 4) ? r.level : -1;
        points.push_back(PlotPoint{x(r.fromMs), y, false});
        // Flat until the next level starts; before a gap (or at the end) until last seen.
        const bool nextLevel = i + 1 < runs.size() && !runs[i + 1].gap;
        const int64_t until = nextLevel ? runs[i + 1].fromMs : r.toMs;
        if (until > r.fromMs) points.push_back(PlotPoint{x(until), y, false});
    }
    return points;
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "ui/Dialog.h"

// The signal level over a session, for the diagnostics plot and the support report: runs of
// one level on the session clock, and gaps where the modem was lost. The worker records, the
// window reads; bounded, safe from any thread.
class SignalHistory {
public:
    struct Run {
        int64_t fromMs = 0, toMs = 0; // first and last turn that saw it
        int level = -1;               // as the modem reported it
        bool gap = false;             // the modem was lost from fromMs: no level
        bool operator==(const Run&) const = default;
    };
    // The oldest runs go beyond this.
    static constexpr size_t kCapacity = 1024;

    // A polling turn the modem answered, with its level.
    void Record(int64_t ms, int level);
    // The modem was lost (or the session ended): the line breaks here until the next Record.
    void Lost(int64_t ms);
    void Clear();
    std::vector<Run> Runs() const;
    // Changes with every Record, Lost and Clear: a reader redraws only when it moved.
    uint64_t Generation() const;

private:
    mutable std::mutex mu_;
    std::vector<Run> runs_;
    uint64_t generation_ = 0;
};

// The plot's series: x in seconds since the first run, y the level kept to -1..4 (a level the
// modem has no icon for, 7 "unknown" for one, is drawn as -1); a gap point where the modem
// was lost. A level runs as a step: flat until the next level starts.
std::vector<PlotPoint> SignalPlotPoints(const std::vector<SignalHistory::Run>& runs);

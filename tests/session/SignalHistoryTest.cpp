// The signal history the worker records and the plot's series made from it: levels as steps,
// a gap where the modem was lost, bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/SignalHistory.h"

namespace {

using HistoryRun = SignalHistory::Run;

// One turn of the worker: a level at a time, or the modem lost (level unused).
struct Turn {
    int64_t ms;
    int level;
    bool lost = false;
};

struct HistoryRow {
    const char* legend;
    std::vector<Turn> turns;
    std::vector<HistoryRun> runs;
    std::vector<PlotPoint> points;
};

const HistoryRow kRows[] = {
    {"nothing yet", {}, {}, {}},
    {"a loss before any level draws no gap", {{0, 0, true}}, {}, {}},
    {"one turn: a lone point", {{5000, 3}}, {{5000, 5000, 3}}, {{0, 3}}},
    {"the same level on several turns is one run, flat to the last",
     {{1000, 2}, {1500, 2}, {2000, 2}},
     {{1000, 2000, 2}},
     {{0, 2}, {1, 2}}},
    {"a change is a step at the new level's first turn",
     {{0, 3}, {1000, 3}, {2000, 1}, {3000, 1}},
     {{0, 1000, 3}, {2000, 3000, 1}},
     {{0, 3}, {2, 3}, {2, 1}, {3, 1}}},
    {"the modem lost: a gap point, and the level before it ends where it was last seen",
     {{0, 3}, {1000, 3}, {4000, 0, true}, {9000, 2}},
     {{0, 1000, 3}, {4000, 4000, -1, true}, {9000, 9000, 2}},
     {{0, 3}, {1, 3}, {4, 0, true}, {9, 2}}},
    {"repeated losses in a row are one gap",
     {{0, 1}, {1000, 0, true}, {2000, 0, true}, {3000, 1}},
     {{0, 0, 1}, {1000, 1000, -1, true}, {3000, 3000, 1}},
     {{0, 1}, {1, 0, true}, {3, 1}}},
    {"the same level after a gap starts a new run",
     {{0, 4}, {1000, 0, true}, {2000, 4}, {2500, 4}},
     {{0, 0, 4}, {1000, 1000, -1, true}, {2000, 2500, 4}},
     {{0, 4}, {1, 0, true}, {2, 4}, {2.5, 4}}},
    {"levels with no icon (7: unknown) are drawn as -1, kept as reported",
     {{0, 7}, {1000, -1}, {2000, 0}},
     {{0, 0, 7}, {1000, 1000, -1}, {2000, 2000, 0}},
     {{0, -1}, {1, -1}, {1, -1}, {2, -1}, {2, 0}}},
};

TEST(SignalHistory, LevelsAndGapsBecomeRunsAndThePlotsSteps)
{
    for (const HistoryRow& row : kRows) {
        SCOPED_TRACE(row.legend);
        SignalHistory h;
        for (const Turn& t : row.turns) {
            if (t.lost)
                h.Lost(t.ms);
            else
                h.Record(t.ms, t.level);
        }
        EXPECT_EQ(h.Runs(), row.runs);
        EXPECT_EQ(SignalPlotPoints(h.Runs()), row.points);
    }
}

TEST(SignalHistory, KeepsTheNewestRunsAndMovesItsGenerationWithEveryChange)
{
    SignalHistory h;
    const uint64_t g0 = h.Generation();
    h.Record(0, 1);
    EXPECT_NE(h.Generation(), g0);
    const uint64_t g1 = h.Generation();
    h.Record(500, 1); // the same run, later: the plot's end moves
    EXPECT_NE(h.Generation(), g1);

    // Alternating levels make a run per turn: past the bound the oldest go.
    const size_t extra = 10;
    for (size_t i = 1; i < SignalHistory::kCapacity + extra; ++i)
        h.Record(int64_t(i) * 1000, int(i % 2) + 1);
    const std::vector<HistoryRun> runs = h.Runs();
    ASSERT_EQ(runs.size(), SignalHistory::kCapacity);
    EXPECT_EQ(runs.front().fromMs, int64_t(extra) * 1000);
    EXPECT_EQ(runs.back().fromMs, int64_t(SignalHistory::kCapacity + extra - 1) * 1000);
    // The plot starts at the oldest run kept.
    EXPECT_EQ(SignalPlotPoints(runs).front().x, 0);

    h.Clear();
    EXPECT_TRUE(h.Runs().empty());
    EXPECT_TRUE(SignalPlotPoints(h.Runs()).empty());
}

} // namespace

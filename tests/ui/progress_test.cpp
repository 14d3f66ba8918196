// The progress bar control: range, position, step and the wrap past either end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/Dialog.h"

namespace {
// Builds a template holding a single progress control with id 7, which every call below addresses;
// its other fields are left zero or empty.
DialogTemplate BarTemplate()
{
    DialogTemplate t;
    t.controls.push_back({7, ControlKind::Progress, 0, 0, 100, 10, "", 0, 0});
    return t;
}

// One table row: the range lo..hi, the starting position, the step size, how many times StepIt is
// called and the position expected after them.
struct StepCase {
    const char* legend;
    int lo, hi, start, step, steps;
    int expected;
};
} // namespace

TEST(ProgressBar, StepsWrapPastTheEndsAsThePlatformBarDoes)
{
    // Expected values wrap by the span hi - lo: in 0..10, starting at 8 with a step of 25 gives
    // 33, then 23, 13 and finally 3. In 5..9, starting at 9 gives 10, and 10 - 4 is 6.
    const std::vector<StepCase> cases = {
        {"one step inside the range", 0, 6, 0, 1, 1, 1},
        {"reaching the maximum stays there", 0, 6, 5, 1, 1, 6},
        {"one past the maximum starts over at the minimum plus one", 0, 6, 6, 1, 1, 1},
        {"a long run of steps keeps going round", 0, 23, 0, 1, 30, 7},
        {"a big step wraps by the span, never out of range", 0, 10, 8, 25, 1, 3},
        {"a range not starting at zero", 5, 9, 9, 1, 1, 6},
        {"a negative step below the minimum comes in from the maximum", 0, 10, 1, -3, 1, 8},
        {"an empty range holds the bar at its minimum", 4, 4, 4, 1, 3, 4},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.legend);
        Dialog dlg(BarTemplate());
        dlg.SetRange(7, c.lo, c.hi);
        dlg.SetPos(7, c.start);
        dlg.SetStep(7, c.step);
        for (int i = 0; i < c.steps; ++i) dlg.StepIt(7);
        EXPECT_EQ(dlg.GetPos(7), c.expected);
        // Whatever the case, the position must stay within the range, whichever way round lo and
        // hi were given.
        EXPECT_GE(dlg.GetPos(7), std::min(c.lo, c.hi));
        EXPECT_LE(dlg.GetPos(7), std::max(c.lo, c.hi));
    }
}

TEST(ProgressBar, PositionIsKeptInsideTheRange)
{
    Dialog dlg(BarTemplate());
    dlg.SetRange(7, 0, 23);
    // Unlike stepping, SetPos clamps: 40 in 0..23 becomes 23, not a wrapped value.
    dlg.SetPos(7, 40);
    EXPECT_EQ(dlg.GetPos(7), 23);
    dlg.SetPos(7, -2);
    EXPECT_EQ(dlg.GetPos(7), 0);
    dlg.SetPos(7, 20);
    dlg.SetRange(7, 0, 6); // a smaller range pulls the position in
    EXPECT_EQ(dlg.GetPos(7), 6);
}

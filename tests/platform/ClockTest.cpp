// The real clock's interruptible sleep: it ends when its own condition holds and the clock is
// woken, and for nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace
{

using Steady = std::chrono::steady_clock;

int64_t MsSince(Steady::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - t0).count();
}

// Waits up to limitMs for done(); false if it never came.
template <class F> bool WithinMs(int limitMs, F done)
{
    const auto t0 = Steady::now();
    while (!done()) {
        if (MsSince(t0) > limitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(RealClockTest, AWakeEndsOnlyTheSleepsWhoseConditionHolds)
{
    RealClock clock;
    std::atomic<int> stopA{0}, stopB{0};
    std::atomic<int> resultA{-1}, resultB{-1};
    std::thread a([&] { resultA = clock.SleepUnless(60000, [&] { return stopA.load() == 1; }); });
    std::thread b([&] { resultB = clock.SleepUnless(60000, [&] { return stopB.load() == 1; }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // both asleep

    stopA = 1;
    clock.WakeSleepers();
    EXPECT_TRUE(WithinMs(10000, [&] { return resultA.load() != -1; })) << "A slept on";
    EXPECT_EQ(resultA.load(), 0) << "a sleep cut short says so";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(resultB.load(), -1) << "B's condition did not hold: it sleeps on";

    stopB = 1;
    clock.WakeSleepers();
    EXPECT_TRUE(WithinMs(10000, [&] { return resultB.load() != -1; })) << "B slept on";
    EXPECT_EQ(resultB.load(), 0);
    a.join();
    b.join();
}

TEST(RealClockTest, WakesWithoutAChangeLeaveTheSleepToItsEnd)
{
    RealClock clock;
    std::atomic<bool> asleep{true};
    bool result = false;
    int64_t took = 0;
    std::thread t([&] {
        const auto t0 = Steady::now();
        result = clock.SleepUnless(300, [] { return false; });
        took = MsSince(t0);
        asleep = false;
    });
    while (asleep) {
        clock.WakeSleepers();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    t.join();
    EXPECT_TRUE(result);
    EXPECT_GE(took, 300);
}

TEST(RealClockTest, AConditionAlreadyTrueEndsTheSleepAtOnce)
{
    RealClock clock;
    const auto t0 = Steady::now();
    EXPECT_FALSE(clock.SleepUnless(60000, [] { return true; }));
    EXPECT_LT(MsSince(t0), 10000);
}

// A flag raised just before the sleeper tests it, or just after, must never be lost: the
// sleeper would wait out its full time instead of leaving.
TEST(RealClockTest, NoWakeIsLostWhereverItLands)
{
    RealClock clock;
    constexpr int kRounds = 500;
    std::atomic<int> raised{0}; // round i ends once raised > i
    std::atomic<int> ended{0};
    std::atomic<int> timedOut{0};
    std::thread sleeper([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (clock.SleepUnless(20000, [&] { return raised.load() > i; })) ++timedOut;
            ended = i + 1;
        }
    });
    int lostAt = -1;
    for (int i = 0; i < kRounds && lostAt < 0; ++i) {
        raised = i + 1;
        clock.WakeSleepers();
        if (!WithinMs(5000, [&] { return ended.load() > i; })) lostAt = i;
    }
    EXPECT_EQ(lostAt, -1) << "the wake of round " << lostAt << " was lost";
    raised = kRounds; // let a stuck sleeper finish
    clock.WakeSleepers();
    sleeper.join();
    EXPECT_EQ(timedOut.load(), 0);
}

TEST(VirtualClockTest, SleepsMoveTimeExactlyAndStopOnTheCondition)
{
    struct Row {
        const char* legend;
        bool conditionBefore;
        bool conditionAfter;
        bool result;
        int64_t advancedMs;
    } rows[] = {
        {"nothing stops it: the whole time passes", false, false, true, 250},
        {"stopped before: no time passes", true, true, false, 0},
        {"stopped during: the time passes, the sleep says it was cut", false, true, false, 250},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        VirtualClock clock;
        clock.AdvanceUs(7000);
        int tests = 0;
        const bool r = clock.SleepUnless(250, [&] {
            return tests++ == 0 ? row.conditionBefore : row.conditionAfter;
        });
        EXPECT_EQ(r, row.result);
        EXPECT_EQ(clock.NowMs() - 7, row.advancedMs);
        clock.WakeSleepers(); // nothing sleeps on virtual time; must be harmless
        EXPECT_EQ(clock.NowMs() - 7, row.advancedMs);
    }
}

} // namespace

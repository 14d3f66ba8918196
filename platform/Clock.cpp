/*
 * Hands out the program's clock, which is the one given to SetSystemClock or else a process-wide
 * RealClock. RealClock's interruptible sleeps wait on a condition variable that WakeSleepers
 * notifies.
 */
#include "platform/Clock.h"

namespace {
RealClock g_real;
std::atomic<Clock*> g_clock{nullptr};
} // namespace

Clock& SystemClock()
{
    Clock* c = g_clock.load();
    return c ? *c : g_real;
}

void SetSystemClock(Clock* clock) { g_clock.store(clock); }

bool RealClock::SleepUnless(int ms, const std::function<bool()>& abort)
{
    if (!abort) {
        Sleep(ms);
        return true;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
    std::unique_lock<std::mutex> lock(mu_);
    // wait_until returns abort()'s last result, so this gives false when abort() ended the sleep
    // and true when the deadline passed first.
    return !cv_.wait_until(lock, end, [&] { return abort(); });
}

void RealClock::WakeSleepers()
{
    // Taking the mutex orders the caller's flag change before any sleeper's next test.
    { std::lock_guard<std::mutex> lock(mu_); }
    cv_.notify_all();
}

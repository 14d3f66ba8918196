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

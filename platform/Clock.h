#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Every wait of the program goes through a Clock, so tests can run the protocol's
// multi-second pauses on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t NowMs() = 0;
    virtual int64_t NowUs() = 0;
    virtual void Sleep(int ms) = 0;
    // Sleeps up to ms; returns false as soon as abort() is true. abort() is tested when the
    // sleep starts, when it ends and after each WakeSleepers(): whoever makes it true calls
    // WakeSleepers() on this clock afterwards. abort() may run under the clock's lock: it must
    // neither sleep nor wake sleepers.
    virtual bool SleepUnless(int ms, const std::function<bool()>& abort) = 0;
    // Something a sleeper's abort() reads has changed: every sleeper tests its own again.
    virtual void WakeSleepers() = 0;
};

// Sleepers block on a condition variable rather than waking on a period, so an idle session
// costs nothing between its steps and a stop still ends every sleep at once.
class RealClock : public Clock {
public:
    int64_t NowMs() override { return NowUs() / 1000; }
    int64_t NowUs() override
    {
        using namespace std::chrono;
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int ms) override
    {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    bool SleepUnless(int ms, const std::function<bool()>& abort) override;
    void WakeSleepers() override;

private:
    std::mutex mu_; // held from a sleeper's test to its wait, so no wake-up falls between
    std::condition_variable cv_;
};

// Time moves only when someone sleeps or a memory port waits for a byte. Shared by
// threads: each sleep adds its duration, so cross-thread timing is approximate but
// single-thread sequences are exact.
class VirtualClock : public Clock {
public:
    int64_t NowMs() override { return now_us_.load() / 1000; }
    int64_t NowUs() override { return now_us_.load(); }
    void Sleep(int ms) override
    {
        if (ms > 0) now_us_.fetch_add(int64_t(ms) * 1000);
        std::this_thread::yield();
    }
    bool SleepUnless(int ms, const std::function<bool()>& abort) override
    {
        if (abort && abort()) return false;
        Sleep(ms);
        return !(abort && abort());
    }
    // A virtual sleep never blocks, so there is no one to wake.
    void WakeSleepers() override {}
    void AdvanceUs(int64_t us)
    {
        if (us > 0) now_us_.fetch_add(us);
    }
    // Moves time forward to t (never back).
    void AdvanceToUs(int64_t t)
    {
        int64_t cur = now_us_.load();
        while (t > cur && !now_us_.compare_exchange_weak(cur, t)) {
        }
    }

private:
    std::atomic<int64_t> now_us_{0};
};

// The program's one clock; tests swap in a VirtualClock.
Clock& SystemClock();
void SetSystemClock(Clock* clock); // nullptr restores the real clock

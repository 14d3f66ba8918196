#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

// The pause protocol between the user-interface thread and the session worker: checkpoints,
// not thread suspension. The worker brackets every port step with Enter/Leave; a pause
// request holds it at its next Enter, and Pause returns only once the worker is outside any
// port step, so the two threads never use the port at once and never wait on each other.
class WorkerGate {
public:
    // Worker side. Enter blocks while a pause holds; false when the session is stopping.
    bool Enter()
    {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return stop_ || pauses_ == 0; });
        if (stop_) return false;
        in_step_ = true;
        return true;
    }
    void Leave()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            in_step_ = false;
        }
        cv_.notify_all();
    }

    // UI side. From the call on no step starts; returns once no step runs.
    void Pause()
    {
        std::unique_lock<std::mutex> lock(mu_);
        ++pauses_;
        cv_.wait(lock, [&] { return !in_step_ || stop_; });
    }
    // Non-blocking variant for callers that poll (and write their own waiting lines).
    void RequestPause()
    {
        std::lock_guard<std::mutex> lock(mu_);
        ++pauses_;
    }
    bool StepRunning() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return in_step_;
    }
    void Resume()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (pauses_ > 0) --pauses_;
        }
        cv_.notify_all();
    }
    bool Paused() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return pauses_ > 0;
    }

    // Stop wakes a held worker so it can leave; Reset before the next session.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            stop_ = true;
        }
        cv_.notify_all();
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = false;
        in_step_ = false;
        pauses_ = 0;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    int pauses_ = 0;
    bool in_step_ = false;
    bool stop_ = false;
};

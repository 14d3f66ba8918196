// The modem is driven from the program's worker thread while a test changes it from another.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimHarness.h"

namespace {

TEST(SimThreads, StateChangedUnderItsMutexWhileTheProgramTalks)
{
    ModemState s;
    s.signal = 1; // every answer is 1 or 2, whoever runs first
    SimBench bench(s);
    std::atomic<bool> done{false};
    int answered = 0;
    // The worker stands in for the program: 200 requests, each read until "<OK". A read returning
    // nothing ends that wait early, leaving the level unmatched, so answered falls short of 200.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            bench.port.Write("#SIGNALONCE\r\n", 13);
            uint8_t buf[64];
            std::string got;
            while (got.find("<OK\r\n") == std::string::npos) {
                const int n = bench.port.Read(buf, sizeof buf);
                if (n <= 0) break;
                got.append(reinterpret_cast<char*>(buf), size_t(n));
            }
            const std::string level = CaptureAfter(got, "+SIGNAL:");
            if (level == "1\r\n" || level == "2\r\n") ++answered;
        }
        done = true;
    });
    int flips = 0;
    // Meanwhile the test flips signal between 1 and 2 under the modem's mutex and calls Lines, so
    // both threads touch the modem at once.
    while (!done) {
        {
            std::lock_guard<std::mutex> lock(bench.modem.Mutex());
            bench.modem.State().signal = 1 + flips % 2;
        }
        ++flips;
        (void)bench.modem.Lines();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(answered, 200);
    // Lines must end with one entry per request: 200.
    EXPECT_EQ(bench.modem.Lines().size(), 200u);
}

} // namespace

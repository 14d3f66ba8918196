#pragma once
// What every benchmark stands on: wall and CPU clocks and a private program directory. The
// CPU clocks, the thread times and child processes are Linux's (PosixBenchSupport.cpp).
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

int64_t NowUs();
// CPU time of this process, every thread, user and system.
int64_t ProcessCpuUs();
void SleepMs(int64_t ms);

// On-CPU time and times scheduled of each thread of this process, in thread-id order
// (/proc/self/task/*/schedstat): where a CPU figure goes, and how often a thread wakes.
struct ThreadTime {
    int tid = 0;
    int64_t cpuNs = 0;
    int64_t runs = 0;
};
std::vector<ThreadTime> ThreadTimes();
// "tid: ms CPU, wake-ups" for each thread between two snapshots.
std::string ThreadTimesBetween(const std::vector<ThreadTime>& a, const std::vector<ThreadTime>& b);

struct Summary {
    double min = 0, median = 0, max = 0;
};
Summary Summarize(std::vector<double> samples);

// A program directory of its own (telvarion.cfg, ntripcfg.txt, the comN link), removed at
// the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    bool Ok() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    bool Write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);

// CPU time of the calling thread.
int64_t ThreadCpuUs();

// Runs argv[0] (looked up in PATH) with its standard output to /dev/null; its exit status,
// -1 when it could not run or did not exit normally. cpuUs: the child's CPU time, user and
// system, start-up included.
int RunQuiet(const std::vector<std::string>& argv, int64_t* cpuUs = nullptr);

// The simulator next to this executable, unless set.
std::string& SimExecutable();

} // namespace bench

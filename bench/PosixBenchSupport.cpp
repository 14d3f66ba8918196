// What the benchmarks take from Linux: per-thread clocks, /proc, and child processes.
#include "bench/BenchSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace bench {

int64_t ProcessCpuUs()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto us = [](const timeval& t) { return int64_t(t.tv_sec) * 1'000'000 + t.tv_usec; };
    return us(ru.ru_utime) + us(ru.ru_stime);
}

std::vector<ThreadTime> ThreadTimes()
{
    std::vector<ThreadTime> out;
    DIR* d = opendir("/proc/self/task");
    if (!d) return out;
    while (const dirent* e = readdir(d)) {
        // atoi returns 0 for "." and "..", so only numeric thread directories pass.
        const int tid = std::atoi(e->d_name);
        if (tid <= 0) continue;
        std::ifstream in("/proc/self/task/" + std::string(e->d_name) + "/schedstat");
        ThreadTime t;
        int64_t waitNs = 0;
        t.tid = tid;
        // schedstat holds on-CPU ns, wait ns and times scheduled; the wait figure is read and
        // dropped. A thread that ended after readdir fails the read and is left out.
        if (in >> t.cpuNs >> waitNs >> t.runs) out.push_back(t);
    }
    closedir(d);
    // readdir gives no order, so sorting gives the promised thread-id order.
    std::sort(out.begin(), out.end(),
              [](const ThreadTime& x, const ThreadTime& y) { return x.tid < y.tid; });
    return out;
}

std::string ThreadTimesBetween(const std::vector<ThreadTime>& a, const std::vector<ThreadTime>& b)
{
    std::string text;
    for (const ThreadTime& after : b) {
        ThreadTime before;
        // A thread missing from a, one started after that snapshot, keeps zero for before, so its
        // whole total is shown.
        for (const ThreadTime& t : a)
            if (t.tid == after.tid) before = t;
        char line[128];
        std::snprintf(line, sizeof line, "%s%d: %.1f ms CPU, %lld runs", text.empty() ? "" : "; ",
                      after.tid, double(after.cpuNs - before.cpuNs) / 1e6,
                      static_cast<long long>(after.runs - before.runs));
        text += line;
    }
    return text;
}

int64_t ThreadCpuUs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
}

int RunQuiet(const std::vector<std::string>& args, int64_t* cpuUs)
{
    // The copy exists because posix_spawnp takes non-const char* arguments.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected; standard error still reaches this process's stderr.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage ru{};
    // A signal can interrupt wait4, so it is retried; wait4 also fills ru with the child's own
    // resource use.
    while (wait4(pid, &status, 0, &ru) < 0) {
        if (errno != EINTR) return -1;
    }
    auto us = [](const timeval& t) { return int64_t(t.tv_sec) * 1'000'000 + t.tv_usec; };
    if (cpuUs) *cpuUs = us(ru.ru_utime) + us(ru.ru_stime);
    // A child ended by a signal also reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string& SimExecutable()
{
    static std::string path = [] {
        char buf[PATH_MAX];
        // readlink does not add a terminator, so exactly n bytes are used; on failure only the
        // bare name is kept.
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n <= 0) return std::string("telvarion-sim");
        std::string self(buf, size_t(n));
        // Keeps the directory with its trailing slash: "/a/b/bench" becomes "/a/b/" followed by
        // the simulator's name.
        return self.substr(0, self.rfind('/') + 1) + "telvarion-sim";
    }();
    return path;
}

} // namespace bench

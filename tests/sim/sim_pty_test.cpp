// telvarion-sim on a real pseudo-terminal, in real time: a few short runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/Clock.h"
#include "support/SimLauncher.h"
#include "support/TempDir.h"

namespace {

RealClock g_clock;

// telvarion-sim linked as com7 into a directory of its own.
struct SimProcess {
    TempDir dir;
    SimLauncher sim;

    explicit SimProcess(const std::vector<std::string>& settings)
        : sim({TELV_BIN_DIR "/telvarion-sim", dir.path(), 7, settings, false, ""})
    {
    }
    std::string Link() const { return dir.File("com7"); }
};

// CPU time a process has used, in clock ticks.
long CpuTicks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(s.substr(s.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return utime + stime;
}

// The port as a program opens it: exclusive, raw 8N1 at the given speed.
int OpenPort(const std::string& path, speed_t speed)
{
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    flock(fd, LOCK_EX | LOCK_NB);
    ioctl(fd, TIOCEXCL);
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Sends bytes and reads until `until` appears or timeoutMs pass.
std::string Exchange(int fd, const std::string& bytes, const std::string& until, int timeoutMs)
{
    if (!bytes.empty() && write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return {};
    std::string got;
    const int64_t end = g_clock.NowMs() + timeoutMs;
    while (g_clock.NowMs() < end && (until.empty() || got.find(until) == std::string::npos)) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, size_t(n));
    }
    return got;
}

TEST(SimPty, AnswersOnlyAtItsSpeedAndSurvivesReopening)
{
    SimProcess sim({"baud=57600"});
    ASSERT_TRUE(sim.sim.Started());
    ASSERT_TRUE(sim.sim.Ready());
    struct stat st{};
    ASSERT_EQ(lstat(sim.Link().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));

    int fd = OpenPort(sim.Link(), B9600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Exchange(fd, "\r\nDEVICE?\r\n", "", 700).find("TELVARION"), std::string::npos);
    close(fd);

    // Closed without giving up exclusive use: it opens again (for a user other than root the
    // simulator lifts the flag when it sees the close; the program's scan waits 100 ms too).
    g_clock.Sleep(100);
    fd = OpenPort(sim.Link(), B57600);
    ASSERT_GE(fd, 0);
    EXPECT_NE(Exchange(fd, "\r\nDEVICE?\r\n", "TELVARION", 3000).find("TELVARION"), std::string::npos);
    close(fd);

    // Nobody on the line: the simulator waits quietly rather than spinning.
    const long before = CpuTicks(sim.sim.Pid());
    g_clock.Sleep(500);
    EXPECT_LT(CpuTicks(sim.sim.Pid()) - before, 10);

    fd = OpenPort(sim.Link(), B57600);
    ASSERT_GE(fd, 0);
    EXPECT_NE(Exchange(fd, "#GETCFG?\r\n", "<OK\r\n", 3000).find("#GETCFG,CLIENT,"), std::string::npos);

    sim.sim.Signal(SIGTERM);
    EXPECT_EQ(sim.sim.Wait(3000), 0);
    EXPECT_NE(lstat(sim.Link().c_str(), &st), 0); // link removed
    close(fd);
}

TEST(SimPty, OutputIsPacedAtTheLineRate)
{
    SimProcess sim({"baud=9600", "caster=caster.example.com:2101", "caster.records=4", "caster.answer_ms=0"});
    ASSERT_TRUE(sim.sim.Ready());
    const int fd = OpenPort(sim.Link(), B9600);
    ASSERT_GE(fd, 0);
    // Timed from the request: a late reader can only make the table look slower, never faster.
    const int64_t sent = g_clock.NowUs();
    ASSERT_EQ(write(fd, "#LIST 2,caster.example.com:2101\r\n", 34), 34);
    std::string got;
    int64_t last = -1;
    const int64_t end = g_clock.NowMs() + 10000;
    while (g_clock.NowMs() < end && got.find("<OK\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        last = g_clock.NowUs();
        got.append(buf, size_t(n));
    }
    close(fd);
    ASSERT_NE(got.find("ENDSOURCETABLE"), std::string::npos);
    // The closing lines come 100 ms after the table. Not faster than the line allows; the upper
    // bound only catches a stall, as a loaded machine under sanitizers adds delay (the bench
    // measures the rate itself).
    const double seconds = double(last - sent) / 1e6 - 0.1;
    const double lineRate = double(got.size()) * 10 / 9600;
    EXPECT_GT(seconds, lineRate * 0.9);
    EXPECT_LT(seconds, lineRate * 3 + 2);
}

TEST(SimPty, Usr1PullsThePlug)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.sim.Ready());
    const int fd = OpenPort(sim.Link(), B38400);
    ASSERT_GE(fd, 0);
    sim.sim.Unplug();
    EXPECT_EQ(sim.sim.NextLine(3000), "unplugged");
    EXPECT_EQ(sim.sim.Wait(3000), 0);
    struct stat st{};
    EXPECT_NE(lstat(sim.Link().c_str(), &st), 0);
    // The program's side sees the line hang up.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
    close(fd);
}

} // namespace

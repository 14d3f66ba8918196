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

extern char** environ;

namespace {

RealClock g_clock;

// One telvarion-sim process with its standard output on a pipe; killed if a test leaves it.
struct SimProcess {
    pid_t pid = -1;
    int out = -1;
    std::string dir;

    explicit SimProcess(const std::vector<std::string>& settings)
    {
        char tmpl[] = "/tmp/telv-simpty-XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<std::string> args = {TELV_BIN_DIR "/telvarion-sim", "--dir", dir, "--com", "7"};
        for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }
    ~SimProcess()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string Link() const { return dir + "/com7"; }

    // The next line of its output, empty when none comes within timeoutMs.
    std::string ReadLine(int timeoutMs)
    {
        std::string line;
        const int64_t end = g_clock.NowMs() + timeoutMs;
        while (g_clock.NowMs() < end) {
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char c;
            if (read(out, &c, 1) != 1) break;
            if (c == '\n') return line;
            line.push_back(c);
        }
        return {};
    }
    bool WaitReady()
    {
        for (int i = 0; i < 4; ++i)
            if (ReadLine(5000) == "ready") return true;
        return false;
    }
    // Exit status, -1 when it is still running after timeoutMs.
    int Wait(int timeoutMs)
    {
        const int64_t end = g_clock.NowMs() + timeoutMs;
        while (g_clock.NowMs() < end) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            g_clock.Sleep(20);
        }
        return -1;
    }
    long CpuTicks() const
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
};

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
    ASSERT_GT(sim.pid, 0);
    ASSERT_TRUE(sim.WaitReady());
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
    const long before = sim.CpuTicks();
    g_clock.Sleep(500);
    EXPECT_LT(sim.CpuTicks() - before, 10);

    fd = OpenPort(sim.Link(), B57600);
    ASSERT_GE(fd, 0);
    EXPECT_NE(Exchange(fd, "#GETCFG?\r\n", "<OK\r\n", 3000).find("#GETCFG,CLIENT,"), std::string::npos);

    kill(sim.pid, SIGTERM);
    EXPECT_EQ(sim.Wait(3000), 0);
    EXPECT_NE(lstat(sim.Link().c_str(), &st), 0); // link removed
    close(fd);
}

TEST(SimPty, OutputIsPacedAtTheLineRate)
{
    SimProcess sim({"baud=9600", "caster=caster.example.com:2101", "caster.records=4", "caster.answer_ms=0"});
    ASSERT_TRUE(sim.WaitReady());
    const int fd = OpenPort(sim.Link(), B9600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "#LIST 2,caster.example.com:2101\r\n", 34), 34);
    std::string got;
    int64_t first = -1, last = -1;
    const int64_t end = g_clock.NowMs() + 5000;
    while (g_clock.NowMs() < end && got.find("<OK\r\n") == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[256];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) continue;
        if (first < 0) first = g_clock.NowUs();
        last = g_clock.NowUs();
        got.append(buf, size_t(n));
    }
    close(fd);
    ASSERT_NE(got.find("ENDSOURCETABLE"), std::string::npos);
    // The closing lines come 100 ms after the table.
    const double seconds = double(last - first) / 1e6 - 0.1;
    const double lineRate = double(got.size()) * 10 / 9600;
    EXPECT_GT(seconds, lineRate * 0.9);
    EXPECT_LT(seconds, lineRate * 1.2);
}

TEST(SimPty, Usr1PullsThePlug)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.WaitReady());
    const int fd = OpenPort(sim.Link(), B38400);
    ASSERT_GE(fd, 0);
    kill(sim.pid, SIGUSR1);
    EXPECT_EQ(sim.ReadLine(3000), "unplugged");
    EXPECT_EQ(sim.Wait(3000), 0);
    struct stat st{};
    EXPECT_NE(lstat(sim.Link().c_str(), &st), 0);
    // The program's side sees the line hang up.
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    EXPECT_TRUE(p.revents & (POLLHUP | POLLERR));
    close(fd);
}

} // namespace

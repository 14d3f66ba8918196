#include "sim/PtyHost.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "sim/SimModem.h"
#include "sim/SimText.h"

namespace {
// Wake-up bytes written by Stop and Unplug.
constexpr char kStop = 's';
constexpr char kUnplug = 'u';
// Output is written in batches at most this often, not byte by byte.
constexpr int64_t kBatchUs = 2000;

int RateOf(speed_t s)
{
    static const struct {
        speed_t speed;
        int rate;
    } kSpeeds[] = {{B1200, 1200},   {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},
                   {B38400, 38400}, {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}};
    for (const auto& e : kSpeeds)
        if (e.speed == s) return e.rate;
    return 0;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }
} // namespace

PtyHost::PtyHost(SimModem& modem) : modem_(modem) {}

PtyHost::~PtyHost()
{
    Close();
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

bool PtyHost::Open(std::string& error)
{
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = Errno("pipe");
        return false;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = Errno("pseudo-terminal");
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        error = Errno("ptsname");
        return false;
    }
    slave_path_ = name;
    // Holding the slave open keeps the master from reporting a hang-up (and a poll loop from
    // spinning) whenever the program has the port closed.
    hold_ = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (hold_ < 0) {
        error = Errno(name);
        return false;
    }
    termios t {};
    if (tcgetattr(hold_, &t) == 0) {
        cfmakeraw(&t); // no echo of our own output before the program sets the line up
        tcsetattr(hold_, TCSANOW, &t);
    }
    notify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notify_ < 0 || inotify_add_watch(notify_, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        error = Errno("inotify");
        return false;
    }
    return true;
}

bool PtyHost::Link(const std::string& dir, int comNumber, std::string& error)
{
    const std::string path = dir + "/com" + std::to_string(comNumber);
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = path + " exists and is not a link";
        return false;
    }
    const std::string tmp = path + ".tmp" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(slave_path_.c_str(), tmp.c_str()) != 0) {
        error = Errno(tmp.c_str());
        return false;
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        error = Errno(path.c_str());
        unlink(tmp.c_str());
        return false;
    }
    link_path_ = path;
    return true;
}

void PtyHost::Stop()
{
    const char c = kStop;
    if (wake_[1] < 0) return;
    [[maybe_unused]] ssize_t r = write(wake_[1], &c, 1);
}

void PtyHost::Unplug()
{
    const char c = kUnplug;
    if (wake_[1] < 0) return;
    [[maybe_unused]] ssize_t r = write(wake_[1], &c, 1);
}

void PtyHost::Close()
{
    // The link goes first so that nobody opens a terminal that is about to vanish.
    if (!link_path_.empty()) {
        char target[PATH_MAX];
        const ssize_t n = readlink(link_path_.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, size_t(n)) == slave_path_) unlink(link_path_.c_str());
        link_path_.clear();
    }
    for (int* fd : {&notify_, &hold_, &master_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    out_.clear();
}

int PtyHost::TerminalRate() const
{
    termios t {};
    if (tcgetattr(hold_, &t) != 0) return 0;
    return RateOf(cfgetospeed(&t));
}

void PtyHost::Log(const char* direction, const std::string& bytes) const
{
    if (verbose_) std::fprintf(stderr, "telvarion-sim %s %s\n", direction, SimText::Escaped(bytes).c_str());
}

bool PtyHost::HandleNotifications()
{
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(notify_, buf, sizeof buf);
        if (n <= 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            at += ssize_t(sizeof(inotify_event) + e->len);
            if (e->mask & IN_OPEN) {
                ++attached_;
                if (verbose_) std::fprintf(stderr, "telvarion-sim: port opened\n");
            }
            if (e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) attached_ = std::max(0, attached_ - 1);
            if (e->mask & IN_Q_OVERFLOW) attached_ = 1; // unknown: keep talking
            if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_Q_OVERFLOW)) && attached_ <= 1) {
                // A program that closes the port without giving up its exclusive use would
                // find it busy on reopening, since our descriptor keeps the terminal alive.
                ioctl(hold_, TIOCNXCL);
            }
            if ((e->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) && attached_ == 0) {
                tcflush(hold_, TCIFLUSH); // what the program did not read is gone with it
                if (verbose_) std::fprintf(stderr, "telvarion-sim: port closed\n");
            }
        }
    }
}

void PtyHost::ReadProgram()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return;
        const std::string bytes(buf, size_t(n));
        const int rate = TerminalRate();
        const size_t before = verbose_ ? modem_.Lines().size() : 0;
        SimModem::Reaction r = modem_.Process(bytes, rate);
        if (verbose_) {
            const std::vector<std::string> lines = modem_.Lines();
            for (size_t i = before; i < lines.size(); ++i) Log("<-", lines[i]);
            if (lines.size() == before) Log("<- (unread)", bytes);
        }
        if (r.unplug) {
            unplugged_ = true;
            return;
        }
        const int64_t now = SystemClock().NowUs();
        for (SimModem::Output& o : r.out) {
            Log("->", o.bytes);
            out_.push_back({std::move(o.bytes), 0, now + int64_t(o.delayMs) * 1000, o.rate});
        }
    }
}

int64_t PtyHost::RunEndUs() const
{
    return runRate_ > 0 ? runStartUs_ + runBytes_ * 10'000'000LL / runRate_ : runStartUs_;
}

// Bytes go out back to back in runs timed from the run's start, so that whole microseconds
// per byte do not add up; a chunk that starts after a silence, or a new speed, starts a run.
void PtyHost::StartRunFor(const Chunk& c, int pace)
{
    const int64_t end = RunEndUs();
    if (pace == runRate_ && c.startUs <= end) return;
    runStartUs_ = std::max(c.startUs, end);
    runBytes_ = 0;
    runRate_ = pace;
}

void PtyHost::Pump(int64_t nowUs)
{
    const int termRate = TerminalRate();
    while (!out_.empty() && !blocked_) {
        Chunk& c = out_.front();
        const int pace = termRate > 0 ? termRate : std::max(1, c.rate);
        StartRunFor(c, pace);
        if (nowUs <= runStartUs_) return;
        const int64_t onLine = (nowUs - runStartUs_) * pace / 10'000'000LL; // bytes complete by now
        size_t due = std::min<size_t>(c.bytes.size() - c.pos, size_t(std::max<int64_t>(0, onLine - runBytes_)));
        if (due == 0) return;
        if (attached_ > 0) {
            std::string part = c.bytes.substr(c.pos, due);
            if (c.rate != termRate) {
                // Sent at one speed, sampled at another: the program gets noise.
                for (char& b : part) {
                    noise_ = noise_ * 1664525u + 1013904223u;
                    b = char(0x80 + (noise_ >> 24) % 0x7F);
                }
            }
            const ssize_t w = write(master_, part.data(), part.size());
            if (w < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    blocked_ = true;
                    return;
                }
                // Any other failure: nobody to hear it, the bytes are gone as on a cable.
            } else {
                if (size_t(w) < due) blocked_ = true;
                due = size_t(w);
            }
        }
        runBytes_ += int64_t(due);
        c.pos += due;
        if (c.pos >= c.bytes.size()) out_.pop_front();
    }
}

int64_t PtyHost::NextDueUs()
{
    if (out_.empty() || blocked_) return -1;
    const Chunk& c = out_.front();
    const int rate = TerminalRate();
    const int pace = rate > 0 ? rate : std::max(1, c.rate);
    StartRunFor(c, pace);
    return runStartUs_ + ((runBytes_ + 1) * 10'000'000LL + pace - 1) / pace;
}

PtyHost::End PtyHost::Serve()
{
    if (master_ < 0) return End::Failed;
    for (;;) {
        if (unplugged_) return End::Unplugged;
        const int64_t now = SystemClock().NowUs();
        Pump(now);
        const int64_t due = NextDueUs();
        int timeoutMs = -1;
        if (due >= 0) {
            const int64_t waitUs = std::max(due - now, kBatchUs);
            timeoutMs = int(std::min<int64_t>((waitUs + 999) / 1000, 60'000));
        }
        pollfd fds[3] = {{master_, short(POLLIN | (blocked_ ? POLLOUT : 0)), 0}, {notify_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int n = poll(fds, 3, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return End::Failed;
        }
        if (fds[2].revents & POLLIN) {
            char c = 0;
            while (read(wake_[0], &c, 1) == 1) {
                if (c == kUnplug) return End::Unplugged;
                if (c == kStop) return End::Stopped;
            }
        }
        if (fds[1].revents & POLLIN) HandleNotifications();
        if (fds[0].revents & POLLOUT) blocked_ = false;
        if (fds[0].revents & POLLIN) ReadProgram();
        else if (fds[0].revents & (POLLHUP | POLLERR)) SystemClock().Sleep(20); // never spin on a hang-up
    }
}

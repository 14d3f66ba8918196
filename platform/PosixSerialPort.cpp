#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/ComPorts.h"
#include "platform/DebugOut.h"
#include "platform/SerialPort.h"

namespace
{

struct ErrnoRow {
    int err;
    PortError error;
};

// The one place errno becomes a port error; anything not listed is an OS failure.
constexpr ErrnoRow kErrnoTable[] = {
    {EACCES, PortError::NoPermission},      {EPERM, PortError::NoPermission},
    {EROFS, PortError::NoPermission},       {EBUSY, PortError::Busy},
    {EWOULDBLOCK, PortError::Busy},         {ETXTBSY, PortError::Busy},
    {ETIMEDOUT, PortError::Timeout},        {EINVAL, PortError::BadArgument},
    {ENOTTY, PortError::BadArgument},       {EBADF, PortError::BadArgument},
    {ENAMETOOLONG, PortError::BadArgument},
};

PortError FromErrno(int err)
{
    for (const ErrnoRow& row : kErrnoTable)
        if (row.err == err) return row.error;
    return PortError::OsFailure;
}

std::string OsText(int err)
{
    return std::system_category().message(err);
}

speed_t SpeedOf(int baudIndex)
{
    switch (BaudRateOf(baudIndex)) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B38400;
    }
}

// A Linux user who may not open a serial device almost always lacks membership of the
// group that owns it; say which group, in the log and to the user.
std::string PermissionAdvice(const std::string& path)
{
    struct stat st {
    };
    std::string group;
    if (stat(path.c_str(), &st) == 0) {
        struct group gr {
        };
        struct group* found = nullptr;
        std::vector<char> buf(16384);
        if (getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &found) == 0 && found &&
            found->gr_name)
            group = found->gr_name;
        else
            group = std::to_string(st.st_gid);
    }
    if (group.empty()) group = "dialout";
    DebugOut::Writef("No permission to open %s: the user must be a member of the group \"%s\" "
                     "(sudo usermod -aG %s $USER, then log in again)\r\n",
                     path.c_str(), group.c_str(), group.c_str());
    return path + " belongs to the group " + group + ". Add your user to the group " + group +
           ", then log in again.";
}

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = duration_cast<microseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return 0;
    return int((left + 999) / 1000); // round up: poll must not return just short of the deadline
}

class PosixSerialPort final : public SerialPort
{
  public:
    PosixSerialPort(std::string programDir, std::string sysRoot)
        : dir_(std::move(programDir)), sys_(std::move(sysRoot)),
          wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
    }
    ~PosixSerialPort() override
    {
        Close();
        if (wake_ >= 0) close(wake_);
    }

    bool Open(int comNumber, int baudIndex) override
    {
        std::lock_guard<std::mutex> lock(io_);
        // A second open without a close would leak the descriptor and keep the device locked
        // against ourselves.
        CloseLocked();
        DrainWake();
        cancelled_ = false;

        if (comNumber < 1) {
            SetError(PortError::BadArgument, "COM" + std::to_string(comNumber) + ": no such port");
            return false;
        }
        const std::string path = ComDevicePath(dir_, comNumber);
        if (path.empty()) {
            SetError(PortError::OsFailure,
                     "COM" + std::to_string(comNumber) + ": " + OsText(ENOENT));
            return false;
        }
        int fd = -1;
        if (!OpenDevice(path, fd)) return false;
        Configure(fd, baudIndex, path);
        // A fresh open sees only what the modem sends from now on, as a reopened COM port
        // does; bytes left from an earlier open (or sent at another speed) are gone.
        tcflush(fd, TCIFLUSH);
        fd_ = fd;
        open_ = true;
        SetError(PortError::None);
        return true;
    }

    void Close() override
    {
        Wake(); // a read pending on another thread lets go of the lock at once
        std::lock_guard<std::mutex> lock(io_);
        CloseLocked();
    }

    bool IsOpen() const override { return open_; }

    bool Probe(int comNumber) override
    {
        const std::string path = ComDevicePath(dir_, comNumber);
        if (path.empty()) return false;
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Listed all the same: Connect then tells the user why it cannot be opened.
            if (errno == EACCES || errno == EPERM) {
                PermissionAdvice(path);
                return true;
            }
            return false;
        }
        bool ok = isatty(fd) == 1;
        if (ok) {
            // Held by someone (or by us) counts as not available.
            ok = flock(fd, LOCK_EX | LOCK_NB) == 0;
            if (ok) flock(fd, LOCK_UN);
        }
        close(fd);
        return ok;
    }

    std::string DeviceName(int comNumber) override { return ComDevicePath(dir_, comNumber); }

    std::string DeviceDescription(int comNumber) override
    {
        const std::string path = ComDevicePath(dir_, comNumber);
        const size_t slash = path.rfind('/');
        // Only a node right in /dev has a sysfs entry of that name (/dev/pts/3 is no "3").
        if (slash == std::string::npos || path.compare(0, slash + 1, "/dev/") != 0) return {};
        return SerialDeviceDescription(sys_, path.substr(slash + 1));
    }

    int Read(uint8_t* buf, int max) override
    {
        if (max <= 0) return 0;
        std::lock_guard<std::mutex> lock(io_);
        if (fd_ < 0 || cancelled_) return -1;
        int n = TakeBuffered(buf, max);
        if (n == max) return n;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        for (;;) {
            const int wait = RemainingMs(deadline);
            if (wait == 0) return n;
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int r = poll(fds, wake_ >= 0 ? 2 : 1, wait);
            if (r < 0) {
                if (errno == EINTR) continue;
                SetError(FromErrno(errno), "poll: " + OsText(errno));
                return n > 0 ? n : -1;
            }
            if (cancelled_ || (fds[1].revents & POLLIN)) return -1;
            if (r == 0) continue;
            if (fds[0].revents & POLLIN) {
                // Whatever has arrived, up to the buffer's size: the matchers' one-byte reads
                // are then served without a system call each.
                const ssize_t got = read(fd_, rx_, sizeof rx_);
                if (got > 0) {
                    rxBegin_ = 0;
                    rxEnd_ = size_t(got);
                    n += TakeBuffered(buf + n, max - n);
                    if (n == max) return n;
                    continue;
                }
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                // End of file or an error: the line is gone (hang-up, unplugged adapter).
                SetError(got < 0 ? FromErrno(errno) : PortError::OsFailure,
                         got < 0 ? "read: " + OsText(errno) : "read: line hung up");
                return n > 0 ? n : -1;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                SetError(PortError::OsFailure, "read: line hung up");
                return n > 0 ? n : -1;
            }
        }
    }

    bool Write(const void* data, size_t n) override
    {
        std::lock_guard<std::mutex> lock(io_);
        if (fd_ < 0 || cancelled_) return false;
        const char* p = static_cast<const char*>(data);
        size_t left = n;
        // No write timeout as such, but a line that takes nothing for this long is not
        // going to (a pseudo-terminal nobody reads); never hang on it.
        constexpr int kStallMs = 5000;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
        while (left > 0) {
            const ssize_t w = write(fd_, p, left);
            if (w > 0) {
                p += w;
                left -= size_t(w);
                deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStallMs);
                continue;
            }
            if (w < 0 && errno == EINTR) continue;
            if (w < 0 && errno != EAGAIN) {
                SetError(FromErrno(errno), "write: " + OsText(errno));
                return false;
            }
            const int wait = RemainingMs(deadline);
            if (wait == 0) {
                SetError(PortError::Timeout, "write: line does not take data");
                return false;
            }
            pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_, POLLIN, 0}};
            const int r = poll(fds, wake_ >= 0 ? 2 : 1, wait);
            if (r < 0 && errno != EINTR) {
                SetError(FromErrno(errno), "poll: " + OsText(errno));
                return false;
            }
            if (cancelled_ || (fds[1].revents & POLLIN)) return false;
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                SetError(PortError::OsFailure, "write: line hung up");
                return false;
            }
        }
        return true;
    }

    void PurgeInput() override
    {
        std::lock_guard<std::mutex> lock(io_);
        DropBuffered();
        if (fd_ >= 0) tcflush(fd_, TCIFLUSH);
    }

    void Cancel() override
    {
        cancelled_ = true;
        Wake();
    }

    bool Cancelled() const override { return cancelled_; }

  private:
    bool OpenDevice(const std::string& path, int& out)
    {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            const std::string advice =
                err == EACCES || err == EPERM ? PermissionAdvice(path) : std::string();
            SetError(FromErrno(err), path + ": " + OsText(err), advice);
            return false;
        }
        if (isatty(fd) != 1) {
            close(fd);
            SetError(PortError::BadArgument, path + ": not a serial device");
            return false;
        }
        // TIOCEXCL does not hold against root, the lock does; take the lock first so that a
        // refused open leaves the other user's line as it was.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno == EWOULDBLOCK ? EBUSY : errno;
            close(fd);
            SetError(FromErrno(err), path + ": " + OsText(err));
            return false;
        }
        ioctl(fd, TIOCEXCL);
        out = fd;
        return true;
    }

    // The line settings; like the driver calls they stand for, a failure here does not undo
    // the open.
    static void Configure(int fd, int baudIndex, const std::string& path)
    {
        termios t{};
        if (tcgetattr(fd, &t) != 0) {
            DebugOut::Writef("%s: cannot read line settings: %s\r\n", path.c_str(),
                             OsText(errno).c_str());
            return;
        }
        cfmakeraw(&t);
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK | ISTRIP);
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        cfsetispeed(&t, SpeedOf(baudIndex));
        cfsetospeed(&t, SpeedOf(baudIndex));
        if (tcsetattr(fd, TCSANOW, &t) != 0)
            DebugOut::Writef("%s: cannot apply line settings: %s\r\n", path.c_str(),
                             OsText(errno).c_str());
        // Both lines inactive; a pseudo-terminal has no modem lines and refuses, which is fine.
        int lines = TIOCM_DTR | TIOCM_RTS;
        ioctl(fd, TIOCMBIC, &lines);
    }

    int TakeBuffered(uint8_t* out, int max)
    {
        const size_t n = std::min(size_t(max), rxEnd_ - rxBegin_);
        std::memcpy(out, rx_ + rxBegin_, n);
        rxBegin_ += n;
        return int(n);
    }

    void DropBuffered() { rxBegin_ = rxEnd_ = 0; }

    void CloseLocked()
    {
        DropBuffered(); // a fresh open starts with what the modem sends from then on
        if (fd_ >= 0) {
            ioctl(fd_, TIOCNXCL); // the flag outlives us while another process holds the line
            close(fd_);
        }
        fd_ = -1;
        open_ = false;
    }

    void Wake()
    {
        if (wake_ < 0) return;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(wake_, &one, sizeof one);
    }

    void DrainWake()
    {
        if (wake_ < 0) return;
        uint64_t v;
        while (read(wake_, &v, sizeof v) > 0) {
        }
    }

    const std::string dir_;
    const std::string sys_;
    std::mutex io_; // Open, Close, Read, Write and PurgeInput take turns; Cancel never waits
    int fd_ = -1;   // guarded by io_
    // Received but not yet handed out; guarded by io_. Bytes rx_[rxBegin_, rxEnd_).
    uint8_t rx_[4096];
    size_t rxBegin_ = 0;
    size_t rxEnd_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<bool> cancelled_{false};
    const int wake_; // eventfd: Cancel and Close end a pending poll at once
};

} // namespace

std::unique_ptr<SerialPort> MakeSystemSerialPort(const std::string& programDir,
                                                 const std::string& sysRoot)
{
    return std::make_unique<PosixSerialPort>(programDir, sysRoot);
}

/*
 * Watches directories for serial device nodes that appear, vanish or change owner, and calls a
 * callback from a background thread. Start opens a nonblocking inotify descriptor, adds a watch on
 * each non-empty directory, and creates an eventfd used only to stop. InotifyWatch takes ownership
 * of both descriptors, and its thread polls them together. The callback runs on that thread once
 * for each batch of queued events that names a serial device or reports a queue overflow.
 */
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

#include "platform/DebugOut.h"
#include "platform/DeviceWatch.h"

namespace
{

// tty nodes (ttyUSB0, ttyACM1, ttyS4) and the program directory's comN links.
bool IsSerialName(const char* name)
{
    // Any name starting with tty passes. A com name passes only with one or more digits and
    // nothing else after it, so com alone and com1a fail.
    if (std::strncmp(name, "tty", 3) == 0) return true;
    if (std::strncmp(name, "com", 3) != 0 || name[3] == '\0') return false;
    for (const char* p = name + 3; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

class InotifyWatch final : public DeviceWatch
{
  public:
    InotifyWatch(int inotifyFd, int stopFd, std::function<void()> onChange)
        : fd_(inotifyFd), stop_(stopFd), onChange_(std::move(onChange)), thread_([this] { Run(); })
    {
    }

    // Writing to the stop descriptor ends Run's poll. Joining before closing keeps the thread from
    // touching a closed descriptor, and no callback runs once destruction returns.
    ~InotifyWatch() override
    {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t r = write(stop_, &one, sizeof one);
        thread_.join();
        close(fd_);
        close(stop_);
    }

  private:
    void Run()
    {
        alignas(inotify_event) char buf[8192];
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                DebugOut::Writef("Device watch ended: %s\r\n", std::strerror(errno));
                return;
            }
            // Stop wins over pending inotify events, so a shutdown does not run the callback one
            // last time.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            // Take everything queued, then tell once: a plugged adapter is a node, its owner
            // change by udev and its by-id links, all within a few milliseconds.
            bool relevant = false;
            for (;;) {
                // The descriptor is nonblocking, so once the queue is empty read fails with EAGAIN
                // and the inner loop ends instead of waiting.
                const ssize_t n = read(fd_, buf, sizeof buf);
                if (n <= 0) break;
                for (ssize_t at = 0; at < n;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
                    // An overflow means events were dropped and any of them may have been a
                    // device, so the callback runs.
                    if (ev->mask & IN_Q_OVERFLOW) relevant = true;
                    if (ev->len > 0 && IsSerialName(ev->name)) relevant = true;
                    // Each record is the fixed header followed by len bytes of padded name; the
                    // next record starts right after.
                    at += ssize_t(sizeof(inotify_event) + ev->len);
                }
            }
            if (relevant) onChange_();
        }
    }

    const int fd_;
    const int stop_;
    const std::function<void()> onChange_;
    std::thread thread_; // last: starts once the rest is in place
};

} // namespace

std::unique_ptr<DeviceWatch> DeviceWatch::Start(const std::vector<std::string>& dirs,
                                                std::function<void()> onChange)
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        DebugOut::Writef("No device watch: %s\r\n", std::strerror(errno));
        return nullptr;
    }
    int watched = 0;
    for (const std::string& dir : dirs) {
        constexpr uint32_t kMask =
            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
        if (!dir.empty() && inotify_add_watch(fd, dir.c_str(), kMask) >= 0) ++watched;
    }
    // The eventfd is made only when at least one directory could be watched. With none, or when
    // eventfd fails, stop is negative and Start returns nullptr.
    const int stop = watched ? eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC) : -1;
    if (stop < 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<InotifyWatch>(fd, stop, std::move(onChange));
}

/*
 * A pseudo-terminal pair for tests: the constructor opens the master and records the slave's path.
 * A port under test opens that path while the test writes and reads bytes on the master with Send
 * and Receive. ok() reports whether setup succeeded, and CloseMaster can end the master side
 * before the destructor does.
 */
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"

// A pseudo-terminal: the test holds the master (the modem's end), the port opens the slave.
class Pty
{
  public:
    Pty()
    {
        // O_NOCTTY keeps the master from becoming the controlling terminal, and O_CLOEXEC keeps it
        // out of spawned children.
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The slave can only be opened after grantpt and unlockpt; if any step fails, slave_ stays
        // empty and ok() is false.
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            char name[128];
            if (ptsname_r(master_, name, sizeof name) == 0) slave_ = name;
        }
    }
    ~Pty() { CloseMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0 && !slave_.empty(); }
    int master() const { return master_; }
    const std::string& slave() const { return slave_; }
    void CloseMaster()
    {
        if (master_ >= 0) close(master_);
        // Resetting to -1 makes a second call, and the destructor after an explicit call, do
        // nothing.
        master_ = -1;
    }

    bool Send(const std::string& bytes) const
    {
        // A single write; a partial write counts as failure.
        return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    // What the port wrote, up to n bytes or until timeoutMs passes without more.
    std::string Receive(size_t n, int timeoutMs = 1000) const
    {
        std::string out;
        while (out.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) break;
            char buf[4096];
            // Each read asks only for the bytes still missing, so out never exceeds n: with n=10
            // and 6 received, the next read asks for at most 4.
            const ssize_t got = read(master_, buf, std::min(sizeof buf, n - out.size()));
            if (got <= 0) break;
            out.append(buf, size_t(got));
        }
        return out;
    }

  private:
    int master_ = -1;
    std::string slave_;
};

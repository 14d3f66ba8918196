/*
 * Chooses the directory the program keeps its files in, then reads and writes whole files there.
 * That directory is the executable's own when it is writable, found through /proc/self/exe.
 * Otherwise it is a per-user config directory under XDG_CONFIG_HOME or the home directory, created
 * 0700. Writes go to a uniquely named temporary file beside the target, are synced and renamed
 * over it, and then the directory is synced, so readers see either the old or the new content.
 */
#include "platform/ProgramDir.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

std::string ExecutableDir()
{
    std::vector<char> buf(4096);
    // readlink neither terminates nor reports truncation. Reading into one byte less than the
    // buffer lets a result that fills that space count as truncated and be rejected.
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0 || size_t(n) >= buf.size() - 1) return {};
    std::string path(buf.data(), size_t(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For an executable at /prog the slash is at 0, and the directory is / rather than empty.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// mkdir -p; true when the directory exists afterwards.
bool MakeDirs(const std::string& dir)
{
    if (dir.empty()) return false;
    // Starting at 1 skips a leading slash, so /a/b creates /a, then /a/b. Existing prefixes are
    // accepted, and the pass with npos takes the whole path.
    for (size_t pos = 1;; ++pos) {
        pos = dir.find('/', pos);
        const std::string part = dir.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    struct stat st {
    };
    // EEXIST also comes back when a prefix is a plain file, so the final stat checks that a
    // directory is really there.
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string HomeDir()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    struct passwd pw {
    };
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

bool WriteAll(int fd, const std::string& data)
{
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
        const ssize_t w = write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin without progress.
        if (w <= 0) return false;
        p += w;
        left -= size_t(w);
    }
    return true;
}

// Opens a new file beside path. The kernel applies the umask to `mode` here, so it is never
// read (reading it means changing it, for every thread).
int CreateTempBeside(const std::string& path, mode_t mode, std::string& tmp)
{
    static std::atomic<unsigned> counter{0};
    // O_EXCL makes a taken name fail with EEXIST, the only error that leads to another try. Each
    // of up to 64 tries draws a fresh salt from the clock, the process id and a counter shared by
    // all threads.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const auto ticks = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
        const uint64_t salt = ticks ^ (uint64_t(getpid()) << 40) ^
                              (uint64_t(counter.fetch_add(1)) * 0x9E3779B97F4A7C15ull);
        char suffix[16];
        // Only the low 24 bits are used, as six hex digits, so a.cfg becomes something like
        // a.cfg.3fa01c.
        std::snprintf(suffix, sizeof suffix, ".%06llx", (unsigned long long)(salt & 0xffffff));
        tmp = path + suffix;
        const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

} // namespace

std::string DefaultProgramDir()
{
    return ProgramDirFor(ExecutableDir());
}

std::string ProgramDirFor(const std::string& exeDir)
{
    // Installed in /usr/bin, the program is not allowed to write beside itself.
    if (!exeDir.empty() && access(exeDir.c_str(), W_OK) == 0) return exeDir;
    const std::string dir = ConfigProgramDir();
    return dir.empty() ? exeDir : dir; // nowhere better; saves will fail and say so
}

std::string ConfigProgramDir()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        base = xdg;
    else if (const std::string home = HomeDir(); !home.empty())
        base = home + "/.config";
    // With no usable base the result is empty, and ProgramDirFor falls back to the executable's
    // directory.
    if (base.empty()) return {};
    const std::string dir = base + "/telvarionpc";
    // A failure here is not reported; the path is returned all the same, and saves into it fail
    // later.
    MakeDirs(dir);
    return dir;
}

std::string ProgramFile(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode)
{
    std::string tmp;
    const int fd = CreateTempBeside(path, mode, tmp);
    if (fd < 0) return false;

    // A user who made the file stricter keeps that; a looser file is tightened to `mode`.
    struct stat st {
    };
    // An existing 0600 file written with mode 0666 stays 0600, and a 0644 file written with 0600
    // becomes 0600. A missing or non-regular target keeps the mode open gave it, which is `mode`
    // less the umask.
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & mode);

    bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    // close is checked as well, since a write error may first show there; the data must be
    // complete before the rename replaces the target.
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        // On any failure the target is untouched and the temporary file is removed.
        unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const size_t slash = path.rfind('/');
    // The parent of a bare name is the current directory, and the parent of /name is /.
    const std::string dir =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Failing to open or sync the directory does not fail the call, since the rename has already
    // put the new content in place.
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool CreateEmptyFile(const std::string& path, mode_t mode)
{
    // O_EXCL makes this fail when any entry already has the name, a dangling symbolic link
    // included.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, int* error)
{
    const auto fail = [&](int fd, int err) {
        if (fd >= 0) close(fd);
        if (error) *error = err;
        return false;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(-1, errno);
    struct stat st {
    };
    if (fstat(fd, &st) != 0) return fail(fd, errno);
    // Opening a directory read-only succeeds, so the call is refused here and the caller gets
    // EISDIR.
    if (S_ISDIR(st.st_mode)) return fail(fd, EISDIR);
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(fd, errno);
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    close(fd);
    // out is assigned only on success; after a failure it keeps what it held.
    out = std::move(data);
    return true;
}

#pragma once
// File modes in tests: a umask set for one test, and a file's permission bits.
#include <sys/stat.h>

#include <string>

// Windows keeps no permission bits of this kind: a file there is as private as its folder.
#ifdef _WIN32
inline constexpr bool kPosixFileModes = false;
#else
inline constexpr bool kPosixFileModes = true;
#endif

// The umask a user might run with, set for one test (the test alone runs).
class UmaskFor
{
  public:
    explicit UmaskFor(mode_t mask) : old_(umask(mask)) {}
    ~UmaskFor() { umask(old_); }

  private:
    mode_t old_;
};

// 07777 when the file cannot be looked at.
inline mode_t ModeOf(const std::string& path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(07777);
}

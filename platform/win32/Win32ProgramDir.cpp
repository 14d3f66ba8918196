#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/ProgramDir.h"
#include "platform/win32/Win32Text.h"

namespace
{

std::string ExecutableDir()
{
    std::wstring buf(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), DWORD(buf.size()));
    if (n == 0 || n >= buf.size()) return {};
    buf.resize(n);
    const size_t slash = buf.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {};
    return Narrow(buf.substr(0, slash));
}

// Whether a file can be made in dir: the attributes of Program Files say nothing about it.
bool DirWritable(const std::string& dir)
{
    const std::wstring probe = Widen(ProgramFile(dir, "telvarion-write-test.tmp"));
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool MakeDirs(const std::wstring& dir)
{
    if (dir.empty()) return false;
    const DWORD attr = GetFileAttributesW(dir.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES) return (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = dir.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) MakeDirs(dir.substr(0, slash));
    // The profile's own permissions: only the user (and administrators) may read what is here.
    return CreateDirectoryW(dir.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

int ErrnoOf(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// A reader that opened the file without delete sharing (an editor, a virus scanner, a C
// runtime fopen) refuses the rename for as long as it holds the file; such holds are short,
// so try again for a while. A real sleep: this is the file system's time, not the protocol's.
bool ReplaceWith(const std::wstring& tmp, const std::wstring& target)
{
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(tmp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        const DWORD code = GetLastError();
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt >= 200)
            return false;
        Sleep(5);
    }
}

} // namespace

std::string DefaultProgramDir()
{
    const std::string exeDir = ExecutableDir();
    if (!exeDir.empty() && DirWritable(exeDir)) return exeDir;
    const std::string dir = ConfigProgramDir();
    return dir.empty() ? exeDir : dir; // nowhere better; saves will fail and say so
}

std::string ConfigProgramDir()
{
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData) return {};
    const std::wstring dir = std::wstring(appData) + L"\\TelvarionPC";
    MakeDirs(dir);
    return Narrow(dir);
}

std::string ProgramFile(const std::string& dir, const std::string& name)
{
    if (dir.empty()) return name;
    if (dir.back() == '/' || dir.back() == '\\') return dir + name;
    // Keep to the separator the directory is written with, at its end.
    const size_t last = dir.find_last_of("\\/");
    return dir + (last != std::string::npos ? dir[last] : '\\') + name;
}

// Windows has no mode bits: a file's protection is its folder's (the user's profile when the
// install folder is not writable). A mode without the owner's write bit makes it read-only.
bool WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode)
{
    static std::atomic<unsigned> counter{0};
    const std::wstring target = Widen(path);
    std::wstring tmp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 64 && h == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, 32, L".%06lx",
                      (unsigned long)((GetTickCount64() ^ (GetCurrentProcessId() << 12) ^
                                       (counter.fetch_add(1) * 2654435761u)) &
                                      0xffffff));
        tmp = target + suffix;
        h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < data.size()) {
        DWORD put = 0;
        const DWORD chunk = DWORD(std::min<size_t>(data.size() - done, 1u << 24));
        ok = WriteFile(h, data.data() + done, chunk, &put, nullptr) && put > 0;
        done += put;
    }
    ok = ok && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    if (ok && (mode & 0200) == 0) SetFileAttributesW(tmp.c_str(), FILE_ATTRIBUTE_READONLY);
    if (ok) ok = ReplaceWith(tmp, target);
    if (!ok) {
        DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

bool CreateEmptyFile(const std::string& path, mode_t mode)
{
    HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, int* error)
{
    const std::wstring wpath = Widen(path);
    const DWORD attr = GetFileAttributesW(wpath.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY)) {
        if (error) *error = EISDIR;
        return false;
    }
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                            FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = ErrnoOf(GetLastError());
        return false;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            if (error) *error = ErrnoOf(GetLastError());
            CloseHandle(h);
            return false;
        }
        if (got == 0) break;
        data.append(buf, got);
    }
    CloseHandle(h);
    out = std::move(data);
    return true;
}

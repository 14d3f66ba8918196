#include <windows.h>

#include <string>

#include "platform/SystemInfo.h"

// GetVersionEx lies to programs without a manifest; ntdll tells the real version.
std::string OsDescription()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll ? reinterpret_cast<RtlGetVersionFn>(
                           reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                     : nullptr;
    std::string out = "Windows";
    if (get && get(&v) == 0)
        out += " " + std::to_string(v.dwMajorVersion) + "." + std::to_string(v.dwMinorVersion) +
               " build " + std::to_string(v.dwBuildNumber);
    // Wine answers with the Windows it plays; say so, since support reads it differently.
    using WineVersionFn = const char*(__cdecl*)();
    auto wine = ntdll ? reinterpret_cast<WineVersionFn>(
                            reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                      : nullptr;
    if (wine) out += std::string(" (Wine ") + wine() + ")";
    return out;
}

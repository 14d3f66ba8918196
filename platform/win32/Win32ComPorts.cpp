/*
 * Reads the registry's list of serial ports as (device name, "COMn") pairs and builds two things
 * from it: the system's serial devices sorted by COM number, and the device name behind one COM
 * number. ComDevicePath turns a COM number into its \\.\COMn path. Each call reads the registry
 * again, so nothing is cached or shared between calls.
 */
#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ComPorts.h"
#include "platform/Text.h"
#include "platform/win32/Win32ComPorts.h"
#include "platform/win32/Win32Text.h"

namespace
{

// (device name, "COMn") pairs of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM.
std::vector<std::pair<std::string, std::string>> SerialCommEntries()
{
    std::vector<std::pair<std::string, std::string>> out;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256;
        BYTE data[512];
        // One wchar_t is held back so that a value stored without a terminator can still be closed
        // with the two zero bytes written at dataLen.
        DWORD dataLen = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        const LONG r = RegEnumValueW(key, i, name, &nameLen, nullptr, &type, data, &dataLen);
        if (r == ERROR_NO_MORE_ITEMS) break;
        // Values that fail to read (such as a name longer than 256 characters) and values that are
        // not strings are skipped, not treated as the end of the list.
        if (r != ERROR_SUCCESS || type != REG_SZ) continue;
        data[dataLen] = 0;
        data[dataLen + 1] = 0;
        std::wstring value(reinterpret_cast<const wchar_t*>(data));
        while (!value.empty() && value.back() == L'\0') value.pop_back();
        out.emplace_back(Narrow(std::wstring(name, nameLen)), Narrow(value));
    }
    RegCloseKey(key);
    return out;
}

int ComNumberOf(const std::string& name)
{
    // The prefix is matched case-insensitively and ToInt reads only the leading digits: "COM12"
    // gives 12, "com3" gives 3, and "COM" or "LPT1" gives 0.
    if (name.size() < 4 || _strnicmp(name.c_str(), "COM", 3) != 0) return 0;
    return Text::ToInt(name.substr(3));
}

} // namespace

// COM n is the system's own COM n; the directory maps nothing on Windows.
std::string ComDevicePath(const std::string&, int comNumber)
{
    // Numbers below 1 name no port and give an empty path.
    if (comNumber < 1) return {};
    return "\\\\.\\COM" + std::to_string(comNumber);
}

std::vector<std::string> SystemSerialDevices()
{
    auto entries = SerialCommEntries();
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.second);
    // Sorted by number rather than by text, so COM10 comes after COM2; names without a number
    // count as 0 and sort first.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return ComNumberOf(a) < ComNumberOf(b);
    });
    return out;
}

std::string RegistryComDescription(int comNumber)
{
    for (const auto& e : SerialCommEntries())
        if (ComNumberOf(e.second) == comNumber) return e.first;
    return {};
}

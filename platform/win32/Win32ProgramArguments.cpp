/*
 * Returns the arguments without the program name, as UTF-8 taken from the wide command line. When
 * that cannot be parsed, it falls back to argv, which is empty if argc or argv is missing.
 */
#include <windows.h>

#include <shellapi.h>

#include "platform/ProgramArguments.h"
#include "platform/win32/Win32Text.h"

std::vector<std::string> ProgramArguments(int argc, char** argv)
{
    SetConsoleOutputCP(CP_UTF8);
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return argc < 1 || !argv ? std::vector<std::string>{}
                                        : std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> out;
    for (int i = 1; i < n; ++i)
        out.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return out;
}

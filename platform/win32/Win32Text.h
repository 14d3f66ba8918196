#pragma once
#include <windows.h>

#include <string>

// The program's strings are UTF-8; the system's wide calls take UTF-16.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);
// FormatMessage of a system error code, without the trailing line break.
std::string SystemErrorText(DWORD code);

#include <windows.h>

#include <string>

#include "platform/DebugSink.h"

// Always on, as the diagnostics of a field laptop are read with a debug viewer.
bool SystemDebugSinkOn() { return true; }

void SystemDebugSink(std::string_view maskedText)
{
    std::string line(maskedText);
    if (line.empty() || line.back() != '\n') line += "\r\n";
    OutputDebugStringA(line.c_str());
}

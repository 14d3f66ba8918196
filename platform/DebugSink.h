#pragma once
#include <string_view>

// The system's own debug channel (a debugger's output window on Windows; none on POSIX).
// It gets every line as Masked() gives it: it leaves the process.
bool SystemDebugSinkOn();
void SystemDebugSink(std::string_view maskedText);

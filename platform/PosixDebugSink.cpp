#include "platform/DebugSink.h"

// POSIX has no debugger channel; stderr and the log file are asked for explicitly.
bool SystemDebugSinkOn() { return false; }
void SystemDebugSink(std::string_view) {}

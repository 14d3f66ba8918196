#pragma once
#include <ctime>

// The broken-down local time of t, thread-safe on both systems.
inline std::tm LocalTime(std::time_t t)
{
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

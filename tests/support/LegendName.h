#pragma once
#include <cctype>
#include <string>

// A test name from a row's legend: stable across builds, readable in CTest's list.
inline std::string LegendName(const char* legend)
{
    std::string out;
    for (const char* p = legend; *p; ++p)
        out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

// The 4th argument of INSTANTIATE_TEST_SUITE_P for rows that carry a `legend`.
struct ByLegend {
    template <class Info> std::string operator()(const Info& info) const
    {
        return LegendName(info.param.legend);
    }
};

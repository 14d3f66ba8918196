/*
 * Timing, sampling and scratch-directory helpers shared by the benchmarks. NowUs and SleepMs give
 * a monotonic clock and a pause, and Summarize reduces a figure's samples to min, median and max.
 * A TempDir creates a uniquely named directory under the system temp path, writes files into it
 * and deletes the whole tree when it is destroyed.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace bench {

int64_t NowUs()
{
    using namespace std::chrono;
    // steady_clock never goes backwards, but its epoch is unspecified, so only the difference
    // between two calls means anything.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(int64_t ms)
{
    // A zero or negative length returns at once, so callers may pass a target minus the time
    // already spent.
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

Summary Summarize(std::vector<double> v)
{
    Summary s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const size_t n = v.size();
    // An odd count takes the middle value: {1,5,9} gives 5. An even count averages the two middle
    // values: {1,3,5,7} gives (3+5)/2 = 4.
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return s;
}

TempDir::TempDir()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    // With no temp path, path_ stays empty and Ok() is false.
    if (ec) return;
    std::mt19937_64 pick(std::random_device{}() ^ uint64_t(NowUs()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path p = base / ("telvarion-bench-" + std::to_string(pick() % 1000000000));
        // create_directory returns false when the name already exists, so a clash draws another
        // name; after 100 failures path_ stays empty.
        if (fs::create_directory(p, ec)) {
            path_ = p.string();
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool TempDir::Write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    return bool(out);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace bench

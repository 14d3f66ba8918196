/*
 * Provides a simulator the bench did not start and knows only by its log file. AttachSim records
 * the log's size at that moment, and Log returns only the text written after it, so each run sees
 * only its own lines. Pause always fails, and Stop does nothing.
 */
#include "bench/SimHost.h"

#include <fstream>

#include "bench/BenchSupport.h"

namespace bench {

namespace {
class AttachedSim : public SimHost {
public:
    AttachedSim(const std::string& path, size_t from) : path_(path), from_(from) {}
    bool Pause() override { return false; } // not this bench's process
    void Stop() override {}                 // it writes each line as it goes
    std::string Log() const override
    {
        const std::string all = ReadFile(path_);
        // A log now shorter than the recorded offset gives an empty string.
        return all.size() > from_ ? all.substr(from_) : std::string();
    }

private:
    std::string path_;
    size_t from_;
};
} // namespace

std::unique_ptr<SimHost> AttachSim(const std::string& logPath, std::string& why)
{
    // Opening at the end makes tellg the log's current size.
    std::ifstream in(logPath, std::ios::binary | std::ios::ate);
    if (!in) {
        why = "cannot read the simulator's log " + logPath;
        return nullptr;
    }
    return std::make_unique<AttachedSim>(logPath, size_t(in.tellg()));
}

} // namespace bench

// The debug log keeps its exact texts for tests; what leaves the process has no passwords.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

#include "TempTree.h"
#include "platform/DebugOut.h"

namespace
{

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Standard error into a file for the life of the object.
class StderrTo
{
  public:
    explicit StderrTo(const std::string& path)
    {
        std::fflush(stderr);
        saved_ = dup(2);
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            dup2(fileno(f), 2);
            std::fclose(f);
        }
    }
    ~StderrTo()
    {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }

  private:
    int saved_ = -1;
};

TEST(DebugOut, TheRingKeepsTheExactLineAndEveryOutwardCopyIsMasked)
{
    const std::string line = "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:s3cret\r\n";
    const std::string masked = "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:****\r\n";
    TempDir dir;
    DebugOut::Clear();
    ASSERT_TRUE(DebugOut::SetLogFile(dir / "debug.log"));
    {
        StderrTo err(dir / "stderr");
        DebugOut::SetStderr(true);
        DebugOut::Write(line);
        DebugOut::Writef("OK CMD: PASSWORD %s\r\n", "apn-pw");
        DebugOut::SetStderr(false);
    }
    DebugOut::SetLogFile("");

    EXPECT_TRUE(DebugOut::Contains(line));
    EXPECT_TRUE(DebugOut::Contains("OK CMD: PASSWORD apn-pw\r\n"));
    const std::string outward = masked + "OK CMD: PASSWORD ****\r\n";
    EXPECT_EQ(Slurp(dir / "debug.log"), outward);
    EXPECT_EQ(Slurp(dir / "stderr"), outward);
}

} // namespace

namespace
{

// A reader that keeps the last number it saw gets each entry once, also across a ring that
// dropped entries it never read, and each entry carries the time it was written.
TEST(DebugOut, EntriesAfterAReadersNumberComeOnceWithTheirTime)
{
    DebugOut::SetCapacity(3);
    DebugOut::Clear();
    const uint64_t before = DebugOut::LastSeq();
    const auto wall = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    const int64_t t0 = wall();
    for (const char* text : {"a\r\n", "b\r\n"})
        DebugOut::Write(text);
    std::vector<DebugOut::Entry> got = DebugOut::EntriesAfter(before);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "a\r\n");
    EXPECT_EQ(got[0].seq, before + 1);
    EXPECT_EQ(got[1].seq, before + 2);
    EXPECT_GE(got[0].unixMs, t0);
    EXPECT_LE(got[1].unixMs, wall());
    EXPECT_LE(got[0].unixMs, got[1].unixMs);
    EXPECT_TRUE(DebugOut::EntriesAfter(got[1].seq).empty()) << "nothing new";

    // Three more into a ring of three: "c" is gone before the reader comes back.
    for (const char* text : {"c\r\n", "d\r\n", "e\r\n", "f\r\n"})
        DebugOut::Write(text);
    got = DebugOut::EntriesAfter(before + 2);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].text, "d\r\n");
    EXPECT_EQ(got[2].text, "f\r\n");
    EXPECT_EQ(DebugOut::LastSeq(), before + 6);
    EXPECT_EQ(DebugOut::EntriesAfter(before + 5).size(), 1u);
    EXPECT_EQ(DebugOut::EntriesAfter(0).size(), 3u) << "a new reader gets what the ring holds";
    DebugOut::SetCapacity(4096);

    // The milliseconds are the entry's own, zero-padded.
    const std::string stamp = DebugOut::StampText(1700000000007);
    ASSERT_EQ(stamp.size(), 12u) << stamp;
    EXPECT_EQ(stamp.substr(8), ".007");
    EXPECT_EQ(stamp[2], ':');
    EXPECT_EQ(stamp[5], ':');
}

} // namespace

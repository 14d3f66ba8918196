// The debug log keeps its exact texts for tests; what leaves the process has no passwords.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

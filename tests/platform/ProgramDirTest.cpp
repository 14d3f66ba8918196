// Whole-file saves and reads in the program directory.
#include <gtest/gtest.h>

#include "TempTree.h"
#include "platform/ProgramDir.h"

namespace
{

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ProgramDir, AtomicWriteReplacesTheFileAndLeavesNothingElse)
{
    TempDir dir;
    const std::string path = ProgramFile(dir.path(), "ntripcfg.txt");
    const std::string first = "<ntripcfg>\r\n</ntripcfg>\r\n";
    std::string second(70000, 'x'); // more than one write's worth
    second[5] = '\0';               // bytes, not text

    ASSERT_TRUE(WriteFileAtomic(path, first));
    std::string read;
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, first);

    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileAtomic(path, second));
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, second);
    struct stat st {
    };
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640)) << "a save keeps the file's permissions";
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"ntripcfg.txt"})
        << "no temporary file left";

    ASSERT_TRUE(WriteFileAtomic(path, ""));
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, "");
}

TEST(ProgramDir, FailuresLeaveThingsAsTheyWere)
{
    TempDir dir;
    EXPECT_FALSE(WriteFileAtomic(dir / "missing/telvarion.cfg", "3"));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    std::string out = "untouched";
    EXPECT_FALSE(ReadWholeFile(dir / "nothing.txt", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(ReadWholeFile(dir.path(), out)) << "a directory is not a file";
    EXPECT_EQ(out, "untouched");
}

TEST(ProgramDir, FileNamesJoinWithOneSlash)
{
    EXPECT_EQ(ProgramFile("/opt/telv", "telvarion.cfg"), "/opt/telv/telvarion.cfg");
    EXPECT_EQ(ProgramFile("/opt/telv/", "telvarion.cfg"), "/opt/telv/telvarion.cfg");
    EXPECT_EQ(ProgramFile("/", "com1"), "/com1");
}

TEST(ProgramDir, DefaultIsAWritableDirectory)
{
    const std::string dir = DefaultProgramDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(access(dir.c_str(), W_OK), 0);
}

} // namespace

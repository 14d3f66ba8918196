// Whole-file saves and reads in the program directory.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>

#include <cstdio>
#include <optional>

#include "TempTree.h"
#include "platform/ProgramDir.h"
#include "support/FileModes.h"

namespace
{

namespace fs = std::filesystem;

// Sorts the entry names so that comparing them with an expected vector does not depend on the
// order the directory iterator yields them.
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

    // The mode is set to something a fresh file would not get, so the check after the second save
    // shows that the replacement took over the old file's permissions.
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

    // An empty payload must still succeed and give a file that reads back as empty.
    ASSERT_TRUE(WriteFileAtomic(path, ""));
    ASSERT_TRUE(ReadWholeFile(path, read));
    EXPECT_EQ(read, "");
}

TEST(ProgramDir, FailuresLeaveThingsAsTheyWere)
{
    TempDir dir;
    // The parent directory does not exist, so the save must fail, and the next check confirms that
    // no directory chain was created for it.
    EXPECT_FALSE(WriteFileAtomic(dir / "missing/telvarion.cfg", "3"));
    EXPECT_FALSE(fs::exists(dir / "missing"));

    std::string out = "untouched";
    // A failed read leaves the output string as it was, so a caller can keep a default value when
    // the file is absent or is a directory.
    EXPECT_FALSE(ReadWholeFile(dir / "nothing.txt", out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(ReadWholeFile(dir.path(), out)) << "a directory is not a file";
    EXPECT_EQ(out, "untouched");
}


// Formats a mode as four octal digits, so that 0640 prints as "0640" in traces and mismatch
// messages.
std::string Octal(mode_t m)
{
    char s[8];
    std::snprintf(s, sizeof s, "%04o", unsigned(m));
    return s;
}

TEST(ProgramDir, NewFilesTakeTheirModeLessTheUmask)
{
    // Each row holds the umask in force, the mode asked for, and the expected result, which is the
    // mode with the umask's bits cleared: 0666 under 027 gives 0640, and 0600 under 0277 gives
    // 0400.
    struct Row {
        mode_t umask, mode, expected;
    } rows[] = {
        {0, 0666, 0666}, {022, 0666, 0644}, {027, 0666, 0640},
        {0, 0600, 0600}, {022, 0600, 0600}, {0277, 0600, 0400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("umask " + Octal(row.umask) + ", mode " + Octal(row.mode));
        UmaskFor umask(row.umask);
        TempDir dir;
        // The atomic save and the plain create must both apply the umask the same way, so one
        // expected mode checks both paths.
        ASSERT_TRUE(WriteFileAtomic(dir / "saved", "x", row.mode));
        EXPECT_EQ(Octal(ModeOf(dir / "saved")), Octal(row.expected));
        ASSERT_TRUE(CreateEmptyFile(dir / "created", row.mode));
        EXPECT_EQ(Octal(ModeOf(dir / "created")), Octal(row.expected));
        EXPECT_FALSE(CreateEmptyFile(dir / "created", row.mode)) << "never over a file";
    }
}

// Environment variables set for one test, put back afterwards.
class EnvFor
{
  public:
    // Records the variable's previous value, or its absence as nullopt, before changing it; a null
    // value unsets the variable.
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Restores in reverse order, so when one name was set twice, the value saved first, which is
    // the one from before the test, is the one left in place.
    ~EnvFor()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ProgramDir, TheFallbackDirectoryIsCreatedForItsOwnerAlone)
{
    struct Row {
        const char* legend;
        const char* xdg;                  // under the temporary directory; nullptr: unset
        const char* home;                 // likewise
        std::vector<std::string> created; // every directory made, outermost first
    } rows[] = {
        {"XDG_CONFIG_HOME names a directory still to make",
         "cfg",
         "home",
         {"cfg", "cfg/telvarionpc"}},
        {"no XDG_CONFIG_HOME: under HOME",
         nullptr,
         "home",
         {"home/.config", "home/.config/telvarionpc"}},
        {"a relative XDG_CONFIG_HOME is ignored",
         "",
         "home",
         {"home/.config", "home/.config/telvarionpc"}},
    };
    // Each case runs under umask 0 and under 022, so the 0700 result cannot come from the umask
    // and must come from the mode the code itself asks for.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        UmaskFor umask(mask);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.legend) + ", umask " + Octal(mask));
            TempDir tmp;
            // Only HOME exists beforehand, so every path listed in created has to be made by
            // ConfigProgramDir.
            ASSERT_EQ(mkdir((tmp / "home").c_str(), 0755), 0);
            // A non-null but empty xdg field selects the relative-path case, where the variable is
            // set to a path that does not start at the root.
            const std::string xdg = row.xdg && *row.xdg ? tmp / row.xdg : "relative";
            EnvFor env;
            env.Set("XDG_CONFIG_HOME", row.xdg ? xdg.c_str() : nullptr);
            env.Set("HOME", (tmp / row.home).c_str());
            // The returned directory is the last entry of created, the innermost one.
            EXPECT_EQ(ConfigProgramDir(), tmp / row.created.back());
            for (const std::string& d : row.created) {
                SCOPED_TRACE(d);
                EXPECT_TRUE(fs::is_directory(tmp / d));
                // Every directory made along the way must be 0700, including .config under HOME,
                // not only the innermost one.
                EXPECT_EQ(Octal(ModeOf(tmp / d)), "0700");
            }
        }
    }
}

TEST(ProgramDir, FileNamesJoinWithOneSlash)
{
    EXPECT_EQ(ProgramFile("/opt/telv", "telvarion.cfg"), "/opt/telv/telvarion.cfg");
    // A trailing slash on the directory is not doubled, and the root directory joins as "/com1".
    EXPECT_EQ(ProgramFile("/opt/telv/", "telvarion.cfg"), "/opt/telv/telvarion.cfg");
    EXPECT_EQ(ProgramFile("/", "com1"), "/com1");
}

TEST(ProgramDir, DefaultIsAWritableDirectory)
{
    // Runs against the real environment, so it checks properties of the result rather than a
    // particular path.
    const std::string dir = DefaultProgramDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(access(dir.c_str(), W_OK), 0);
}

} // namespace

namespace
{

// Installed, the executable's directory is not the user's to write: the files go to the
// configuration directory, made for its owner alone.
TEST(ProgramDir, AnExecutableDirectoryTheUserMayNotWriteGivesTheConfigDirectory)
{
    TempDir tmp;
    // bin is read and execute only, so nobody except root may create files in it.
    ASSERT_EQ(mkdir((tmp / "bin").c_str(), 0555), 0);
    ASSERT_EQ(mkdir((tmp / "portable").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((tmp / "cfg").c_str(), 0777), 0);
    ASSERT_EQ(chmod((tmp / "cfg").c_str(), 0777), 0); // whatever the umask: nobody makes its own
    // Both directories are forced to 0777 after creation because mkdir's mode is reduced by the
    // umask.
    ASSERT_EQ(chmod((tmp / "portable").c_str(), 0777), 0);
    EnvFor env;
    env.Set("XDG_CONFIG_HOME", (tmp / "cfg").c_str());

    // Root may write anywhere: the choice is made as nobody, as a surveyor's account would.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child may switch to another user, which cannot be undone, so the checks run in a forked
    // process and report through the exit code the parent decodes.
    if (child == 0) {
        const bool root = geteuid() == 0;
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        // A writable directory comes back unchanged, while an unwritable one gives the
        // subdirectory under XDG_CONFIG_HOME.
        if (ProgramDirFor(tmp / "portable") != tmp / "portable") _exit(11);
        if (ProgramDirFor(tmp / "bin") != tmp / "cfg/telvarionpc") _exit(12);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 privileges, 11 writable dir left, 12 not the config dir";
    // The directory the child made remains for the parent to inspect, and it must be 0700 even
    // though cfg itself is open to everyone.
    EXPECT_TRUE(fs::is_directory(tmp / "cfg/telvarionpc"));
    EXPECT_EQ(Octal(ModeOf(tmp / "cfg/telvarionpc")), "0700");
}

} // namespace

// ntripcfg.txt holds the user's casters and passwords: a file the program could not read is
// never saved over, and what the program writes is readable by its owner alone.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "caster/CasterFixtures.h"
#include "config/CasterConfig.h"
#include "platform/DebugOut.h"
#include "support/FileModes.h"

namespace
{

const std::string kTwoCasters = "<config>\r\n"
                                "<current></current>\r\n"
                                "<servers>\r\n"
                                "<sv num=0>\r\n<name>Home</name>\r\n<ip>caster.a</ip>\r\n"
                                "<port>2101</port>\r\n<user>u</user>\r\n<Password>p</Password>\r\n"
                                "<Telvarion>0</Telvarion>\r\n<vntrip>1</vntrip>\r\n</sv>\r\n"
                                "</servers>\r\n"
                                "</config>\r\n";

struct UnreadableRow {
    const char* legend;
    bool asNobody; // root reads any plain file: the load runs as someone who may not
    std::function<void(const TempDir&)> make;
};

TEST(CasterFileGuard, AFileThatCouldNotBeReadIsNeverSavedOver)
{
    const UnreadableRow rows[] = {
        {"a file its reader has no permission for", true,
         [](const TempDir& d) {
             d.Write("ntripcfg.txt", kTwoCasters);
             ASSERT_EQ(chmod(d.File("ntripcfg.txt").c_str(), 0), 0);
         }},
        {"a link to itself, which not even root can open", false,
         [](const TempDir& d) {
             ASSERT_EQ(symlink("ntripcfg.txt", d.File("ntripcfg.txt").c_str()), 0);
         }},
        {"a link to a directory", false,
         [](const TempDir& d) {
             ASSERT_TRUE(std::filesystem::create_directory(d.File("sub")));
             ASSERT_EQ(symlink("sub", d.File("ntripcfg.txt").c_str()), 0);
         }},
    };
    for (const UnreadableRow& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        // The saver could replace the file if it tried: the directory is open to it.
        ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
        row.make(dir);
        const std::string path = dir.File("ntripcfg.txt");
        struct stat before {
        };
        ASSERT_EQ(lstat(path.c_str(), &before), 0);
        const std::string refusal = path + " not saved: it could not be read when loaded\r\n";

        const bool dropRoot = row.asNobody && geteuid() == 0;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (dropRoot &&
                (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
                _exit(10);
            DebugOut::Clear();
            CasterConfig c;
            if (LoadCasterConfig(c, dir.path()) != 0) _exit(11);
            // What the worker does on its own when the modem's APN differs.
            c.m_HasCurrent = 1;
            c.m_Carrier = "yes";
            c.m_CarrierApn = "internet.telco";
            if (SaveCasterConfig(c, dir.path())) _exit(12);
            if (!DebugOut::Contains(refusal)) _exit(13);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "10 privileges, 11 load succeeded, 12 save succeeded, 13 no refusal logged";

        struct stat after {
        };
        ASSERT_EQ(lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(dir.Read("ntripcfg.txt"), kTwoCasters);
        }
    }
}

TEST(CasterFileGuard, AReadableFileIsSavedAgainAfterAFailedLoad)
{
    // The refusal belongs to the load that failed: a later load that reads the file lifts it.
    TempDir dir;
    ASSERT_EQ(symlink("ntripcfg.txt", dir.File("ntripcfg.txt").c_str()), 0);
    CasterConfig c;
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 0);
    EXPECT_FALSE(SaveCasterConfig(c, dir.path()));
    ASSERT_TRUE(std::filesystem::remove(dir.File("ntripcfg.txt")));
    dir.Write("ntripcfg.txt", kTwoCasters);
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 1);
    c.m_Servers[0].m_Name = "Home 2";
    EXPECT_TRUE(SaveCasterConfig(c, dir.path()));
    EXPECT_NE(dir.Read("ntripcfg.txt").find("<name>Home 2</name>"), std::string::npos);
}


struct ModeRow {
    const char* legend;
    std::function<void(const TempDir&)> act;
    const char* file;
    mode_t expected;
};

TEST(CasterFileGuard, TheFileAndItsCopyAreTheOwnersAlone)
{
    const auto saveOver = [](mode_t existing) {
        return [existing](const TempDir& d) {
            d.Write("ntripcfg.txt", kTwoCasters);
            ASSERT_EQ(chmod(d.File("ntripcfg.txt").c_str(), existing), 0);
            CasterConfig c;
            ASSERT_EQ(LoadCasterConfig(c, d.path()), 1);
            ASSERT_TRUE(SaveCasterConfig(c, d.path()));
        };
    };
    const ModeRow rows[] = {
        {"created empty by a load that found none",
         [](const TempDir& d) {
             CasterConfig c;
             LoadCasterConfig(c, d.path());
             ASSERT_TRUE(d.Exists("ntripcfg.txt"));
         },
         "ntripcfg.txt", 0600},
        {"written by a first save",
         [](const TempDir& d) {
             CasterConfig c;
             c.m_Carrier = "yes";
             c.m_CarrierPassword = "apnpw";
             ASSERT_TRUE(SaveCasterConfig(c, d.path()));
         },
         "ntripcfg.txt", 0600},
        {"saved over a file all could read", saveOver(0644), "ntripcfg.txt", 0600},
        {"saved over a file its group could change", saveOver(0660), "ntripcfg.txt", 0600},
        {"saved over a file its owner made read-only", saveOver(0400), "ntripcfg.txt", 0400},
        {"the copy of a file that did not load, over an older copy all could read",
         [](const TempDir& d) {
             d.Write("ntripcfg.txt", "<config>\r\n<current>");
             d.Write("ntripcfg.txt.bad", "older");
             ASSERT_EQ(chmod(d.File("ntripcfg.txt.bad").c_str(), 0644), 0);
             CasterConfig c;
             ASSERT_EQ(LoadCasterConfig(c, d.path()), 0);
             ASSERT_EQ(d.Read("ntripcfg.txt.bad"), "<config>\r\n<current>");
         },
         "ntripcfg.txt.bad", 0600},
    };
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        UmaskFor umask(mask);
        for (const ModeRow& row : rows) {
            char legend[160];
            std::snprintf(legend, sizeof legend, "%s, umask %03o", row.legend, unsigned(mask));
            SCOPED_TRACE(legend);
            TempDir dir;
            row.act(dir);
            const mode_t got = ModeOf(dir.File(row.file));
            EXPECT_EQ(got, row.expected)
                << std::oct << "0" << got << " instead of 0" << row.expected;
        }
    }
}

} // namespace

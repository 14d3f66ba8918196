// A caster file that cannot be read, made with a symbolic link (POSIX only).
#include <unistd.h>

#include <filesystem>

#include "session/SessionFixture.h"

namespace {

TEST_F(SessionTest, TheWorkersOwnSaveLeavesAnUnreadableCasterFileAlone)
{
    // A link to itself: not even root can read it, and a save would replace the link.
    const std::string path = dir.File("ntripcfg.txt");
    ASSERT_EQ(symlink("ntripcfg.txt", path.c_str()), 0);
    modem.apn = "telv.apn";
    Init();
    ConnectAndWait();
    Paused([&] {
        std::lock_guard<std::recursive_mutex> lock(dlg->Config().mutex);
        EXPECT_EQ(dlg->Config().m_CarrierApn.str(), "telv.apn") << "the worker took the APN";
    });
    EXPECT_TRUE(DebugOut::Contains(path + " not saved: it could not be read when loaded\r\n"));
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::is_symlink(path, ec));
    EXPECT_EQ(std::filesystem::read_symlink(path, ec), "ntripcfg.txt");
}

} // namespace

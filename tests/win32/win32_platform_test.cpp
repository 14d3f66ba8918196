// The Windows platform files: program directory, files, COM numbering, the port's refusals.
#include <windows.h>

#include <dbt.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/ComPorts.h"
#include "platform/DeviceWatch.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "support/TempDir.h"

namespace {

// ProgramFile adds a backslash unless the directory already ends in one or contains a slash, in
// which case it uses "/"; an empty directory gives the bare file name.
TEST(Win32ProgramDir, ProgramFileKeepsTheDirectorysSeparator)
{
    struct Row {
        const char* legend;
        const char* dir;
        const char* expected;
    };
    const Row rows[] = {
        {"backslashes", "C:\\Program Files\\TelvarionPC", "C:\\Program Files\\TelvarionPC\\telvarion.cfg"},
        {"ends with a backslash", "C:\\Data\\", "C:\\Data\\telvarion.cfg"},
        {"slash last", "C:\\Temp\\x/sub", "C:\\Temp\\x/sub/telvarion.cfg"},
        {"no separator", "data", "data\\telvarion.cfg"},
        {"empty", "", "telvarion.cfg"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        EXPECT_EQ(ProgramFile(r.dir, "telvarion.cfg"), r.expected);
    }
}

// A reader that opened the file without delete sharing (as the C runtime's fopen does) only
// delays a save; it neither fails it nor tears the file.
TEST(Win32ProgramDir, SaveWaitsOutAReaderHoldingTheFile)
{
    TempDir dir;
    const std::string path = dir.Write("ntripcfg.txt", "old");
    // The reader shares read and write but not delete, so a save that replaces the file has to
    // wait until the helper thread closes the handle after 150 ms.
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread release([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        CloseHandle(reader);
    });
    const bool saved = WriteFileAtomic(path, "new contents", 0600);
    release.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(dir.Read("ntripcfg.txt"), "new contents");
    // Only the file itself is left, no temporary beside it.
    int files = 0;
    // Exactly one regular file means the save left no temporary file behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(Win32ProgramDir, SaveIntoAMissingFolderFailsAndLeavesNothing)
{
    TempDir dir;
    // A missing folder makes the save fail without creating the folder.
    EXPECT_FALSE(WriteFileAtomic(dir.File("gone") + "\\telvarion.cfg", "2"));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
}

TEST(Win32ProgramDir, ReadErrorsAsErrno)
{
    TempDir dir;
    std::string out = "kept";
    int error = 0;
    // Failures come back as errno values, a missing file as ENOENT and a directory as EISDIR, and
    // they leave out unchanged; a successful read keeps the NUL and CRLF bytes as they are.
    EXPECT_FALSE(ReadWholeFile(dir.File("missing.txt"), out, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(ReadWholeFile(dir.path(), out, &error));
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(out, "kept");
    dir.Write("a.txt", std::string("a\0b\r\n", 5));
    EXPECT_TRUE(ReadWholeFile(dir.File("a.txt"), out, &error));
    EXPECT_EQ(out, std::string("a\0b\r\n", 5));
}

TEST(Win32ProgramDir, CreateEmptyFileRefusesAnExistingFile)
{
    TempDir dir;
    EXPECT_TRUE(CreateEmptyFile(dir.File("ntripcfg.txt"), 0600));
    // A second create on the same path fails, and the first file stays empty.
    EXPECT_FALSE(CreateEmptyFile(dir.File("ntripcfg.txt"), 0600));
    EXPECT_EQ(dir.Read("ntripcfg.txt", "missing"), "");
}

TEST(Win32ProgramDir, ConfigFolderIsUnderAppData)
{
    TempDir dir;
    const char* saved = std::getenv("APPDATA");
    const std::string before = saved ? saved : "";
    // Both the Win32 environment block and the C runtime's copy are set, since either may be read;
    // both are restored afterwards.
    ASSERT_TRUE(SetEnvironmentVariableA("APPDATA", dir.path().c_str()));
    _putenv_s("APPDATA", dir.path().c_str());
    const std::string config = ConfigProgramDir();
    _putenv_s("APPDATA", before.c_str());
    // Passing nullptr deletes the variable when it was unset before the test.
    SetEnvironmentVariableA("APPDATA", before.empty() ? nullptr : before.c_str());
    EXPECT_EQ(config, dir.path() + "\\TelvarionPC");
    // ConfigProgramDir creates the folder as well as naming it.
    EXPECT_TRUE(std::filesystem::is_directory(config));
}

TEST(Win32ProgramDir, DefaultIsTheExecutablesFolderWhenItIsWritable)
{
    char exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    std::string folder = exe;
    // Cutting at the last separator leaves the executable's folder without a trailing separator.
    folder.erase(folder.find_last_of("\\/"));
    EXPECT_EQ(DefaultProgramDir(), folder);
}

TEST(Win32ComPorts, ComNumbersAreTheSystemsOwn)
{
    // The directory argument plays no part, and zero or negative numbers give an empty path.
    EXPECT_EQ(ComDevicePath("C:\\anything", 5), "\\\\.\\COM5");
    EXPECT_EQ(ComDevicePath("", 49), "\\\\.\\COM49");
    EXPECT_EQ(ComDevicePath("", 0), "");
    EXPECT_EQ(ComDevicePath("", -3), "");
}

// COM numbers no test machine has, so the refusals are the system's.
TEST(Win32SerialPort, RefusalsAndAPortNeverOpened)
{
    std::unique_ptr<SerialPort> port = MakeSystemSerialPort("");
    // Number 0 is refused as a bad argument; 48 reaches the system, fails there, and names COM48
    // in the error text.
    EXPECT_FALSE(port->Probe(0));
    EXPECT_FALSE(port->Open(0, 2));
    EXPECT_EQ(port->LastError(), PortError::BadArgument);
    EXPECT_FALSE(port->Probe(48));
    EXPECT_FALSE(port->Open(48, 2));
    EXPECT_EQ(port->LastError(), PortError::OsFailure);
    EXPECT_NE(port->LastErrorText().find("COM48"), std::string::npos) << port->LastErrorText();
    EXPECT_FALSE(port->IsOpen());
    uint8_t b[4];
    // On a port that was never opened, Read returns -1 and Write fails; Cancel still sets its
    // flag, and Close does nothing harmful.
    EXPECT_EQ(port->Read(b, 4), -1);
    EXPECT_FALSE(port->Write("x", 1));
    port->Cancel();
    EXPECT_TRUE(port->Cancelled());
    port->Close();
    EXPECT_EQ(port->DeviceName(48), "");
}

// The system's port broadcasts reach the watch, sent to every top-level window as Windows
// sends them; other devices' broadcasts (a USB stick) leave it alone.
TEST(Win32DeviceWatch, PortsComingAndGoingAreToldOthersAreNot)
{
    std::atomic<int> changes{0};
    std::unique_ptr<DeviceWatch> watch = DeviceWatch::Start({}, [&] { ++changes; });
    ASSERT_NE(watch, nullptr);
    HWND w = FindWindowW(L"TelvarionDeviceWatch", nullptr);
    ASSERT_NE(w, nullptr);

    // The extra room lets "COM7" and its terminating NUL fit past the header's name field, and
    // dbcp_size covers the whole struct.
    struct {
        DEV_BROADCAST_PORT_W hdr;
        wchar_t room[16];
    } port{};
    port.hdr.dbcp_size = sizeof port;
    port.hdr.dbcp_devicetype = DBT_DEVTYP_PORT;
    wcscpy(port.hdr.dbcp_name, L"COM7");
    DWORD_PTR result = 0;
    // Broadcast to every top-level window with a 5000 ms limit that skips hung windows, so a stuck
    // window cannot block the test.
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&port),
                        SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_EQ(changes.load(), 1) << "the arrival of COM7, broadcast";
    SendMessageW(w, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, LPARAM(&port));
    EXPECT_EQ(changes.load(), 2) << "COM7 gone";

    DEV_BROADCAST_HDR volume{};
    volume.dbch_size = sizeof volume;
    volume.dbch_devicetype = DBT_DEVTYP_VOLUME;
    // A volume's arrival and a port's query-remove both leave the count at 2.
    SendMessageW(w, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&volume));
    SendMessageW(w, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, LPARAM(&port));
    EXPECT_EQ(changes.load(), 2);

    watch.reset();
    EXPECT_EQ(FindWindowW(L"TelvarionDeviceWatch", nullptr), nullptr) << "the watch's window stays";
    // After reset, the window is gone and the callback no longer runs.
    SendMessageTimeoutW(HWND_BROADCAST, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(&port),
                        SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_EQ(changes.load(), 2) << "told after the watch stopped";
}

} // namespace

// The COM list as the machine changes under the idle window: adapters plugged and pulled,
// comN links made and removed, a device the user may not open.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/MainDialog.h"
#include "platform/Clock.h"
#include "platform/ComPorts.h"
#include "platform/SerialPort.h"
#include "platform/TempTree.h"
#include "support/FakeSysfs.h"
#include "support/TempDir.h"
#include "ui/headless/HeadlessBackend.h"

namespace
{

namespace fs = std::filesystem;

int64_t ElapsedMs(std::chrono::steady_clock::time_point since)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now() - since).count();
}

// The window over the real port, on a program directory and a device directory of its own.
class HotPlugTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        SetBackend(&backend);
        ASSERT_TRUE(a.ok() && b.ok());
    }
    void TearDown() override
    {
        dlg.reset();
        SetBackend(nullptr);
    }

    void Open()
    {
        dlg = std::make_unique<CTelvarionPCDlg>(dir.path(), *port, clock);
        dlg->OnInitDialog();
        dlg->WatchDevices({dev.path(), dir.path()});
    }
    void Link(const char* name, const Pty& pty)
    {
        ASSERT_EQ(symlink(pty.slave().c_str(), (dir / name).c_str()), 0);
    }
    // The entries of our two lines (the machine may have serial ports of its own).
    std::vector<std::string> Ours() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < dlg->GetCount(IDC_COM_LIST); ++i) {
            const std::string item = dlg->GetItemText(IDC_COM_LIST, i);
            if (item.find(a.slave() + ")") != std::string::npos ||
                item.find(b.slave() + ")") != std::string::npos)
                out.push_back(item);
        }
        return out;
    }
    std::string Chosen() const
    {
        const int sel = dlg->GetCurSel(IDC_COM_LIST);
        return sel < 0 ? "" : dlg->GetItemText(IDC_COM_LIST, sel);
    }
    // The change is told within a second: the refill it posts runs, as on the window's thread.
    void ExpectRefillWithinASecond(const std::chrono::steady_clock::time_point since)
    {
        EXPECT_GE(backend.RunPosted(1000), 1) << "no refill for the change";
        EXPECT_LT(ElapsedMs(since), 1000);
    }
    std::string Entry(int com, const Pty& pty) const
    {
        return "COM" + std::to_string(com) + " (" + pty.slave() + ")";
    }

    HeadlessBackend backend;
    VirtualClock clock;
    TempDir dir; // the program directory, with the comN links
    TempDir dev; // stands for /dev
    Pty a, b;
    std::unique_ptr<SerialPort> port = MakeSystemSerialPort(dir.path(), dir / "no-sysfs");
    std::unique_ptr<CTelvarionPCDlg> dlg;
};

TEST_F(HotPlugTest, TheIdleListFollowsLinksAndDevicesAndKeepsTheChoice)
{
    Link("com2", b);
    Open();
    ASSERT_EQ(Ours(), std::vector<std::string>{Entry(2, b)});
    for (int i = 0; i < dlg->GetCount(IDC_COM_LIST); ++i)
        if (dlg->GetItemText(IDC_COM_LIST, i) == Entry(2, b)) dlg->SelectItem(IDC_COM_LIST, i);
    ASSERT_EQ(Chosen(), Entry(2, b));

    // A port appears before the chosen one: the choice stays on COM2.
    auto t0 = std::chrono::steady_clock::now();
    Link("com1", a);
    ExpectRefillWithinASecond(t0);
    EXPECT_EQ(Ours(), (std::vector<std::string>{Entry(1, a), Entry(2, b)}));
    EXPECT_EQ(Chosen(), Entry(2, b));

    // The user chooses COM1; it goes away: the first entry is chosen.
    dlg->SelectItem(IDC_COM_LIST, 0);
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(unlink((dir / "com1").c_str()), 0);
    ExpectRefillWithinASecond(t0);
    EXPECT_EQ(Ours(), std::vector<std::string>{Entry(2, b)});
    EXPECT_EQ(Chosen(), dlg->GetItemText(IDC_COM_LIST, 0));

    // A device node comes and goes in the device directory.
    t0 = std::chrono::steady_clock::now();
    std::ofstream(dev / "ttyUSB7").put('x');
    ExpectRefillWithinASecond(t0);
    t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(unlink((dev / "ttyUSB7").c_str()), 0);
    ExpectRefillWithinASecond(t0);

    // Files that are no serial device leave the window alone.
    std::ofstream(dev / "null9").put('x');
    std::ofstream(dir / "telvarion.cfg.tmp").put('x');
    EXPECT_EQ(backend.RunPosted(300), 0);
}

TEST_F(HotPlugTest, ASessionKeepsItsListUntilItEndsAndAClosedWindowIsLeftAlone)
{
    Link("com2", b);
    Open();
    for (int i = 0; i < dlg->GetCount(IDC_COM_LIST); ++i)
        if (dlg->GetItemText(IDC_COM_LIST, i) == Entry(2, b)) dlg->SelectItem(IDC_COM_LIST, i);
    ASSERT_EQ(Chosen(), Entry(2, b));
    // While connected the list is disabled: it is not the user's to choose from.
    dlg->EnableControl(IDC_COM_LIST, false);
    const auto t0 = std::chrono::steady_clock::now();
    Link("com1", a);
    ExpectRefillWithinASecond(t0);
    EXPECT_EQ(Ours(), std::vector<std::string>{Entry(2, b)});
    // Back to idle, the list shows what was plugged meanwhile; the choice stays.
    dlg->Disconnect();
    EXPECT_EQ(backend.RunPosted(1000), 1);
    EXPECT_EQ(Ours(), (std::vector<std::string>{Entry(1, a), Entry(2, b)}));
    EXPECT_EQ(Chosen(), Entry(2, b));

    // A refill posted as the window closes finds it gone and does nothing.
    ASSERT_EQ(unlink((dir / "com1").c_str()), 0);
    for (int i = 0; i < 100 && backend.PendingPosts() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(backend.PendingPosts(), 1);
    dlg.reset();
    Link("com1", a); // no watch left to see it
    EXPECT_EQ(backend.RunPosted(200), 1);
    EXPECT_EQ(backend.RunPosted(0), 0);
}

// The user is refused the device: the Connect box's second line says why and what to do.
TEST(ComPortPermission, TheComPortErrorBoxNamesTheGroupAndTheFix)
{
    TempDir dir;
    Pty line;
    ASSERT_TRUE(line.ok());
    ASSERT_EQ(symlink(line.slave().c_str(), (dir / "com1").c_str()), 0);
    struct stat st {
    };
    ASSERT_EQ(stat(line.slave().c_str(), &st), 0);
    const group* gr = getgrgid(st.st_gid);
    const std::string name = gr ? gr->gr_name : std::to_string(st.st_gid);
    const std::string expected = "Com Port Error\n" + line.slave() + " belongs to the group " +
                                 name + ". Add your user to the group " + name +
                                 ", then log in again.";
    const bool root = geteuid() == 0;
    if (!root) ASSERT_EQ(chmod(line.slave().c_str(), 0), 0); // the owner shuts itself out

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root is never refused: become nobody (no supplementary groups) first.
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        HeadlessBackend backend;
        SetBackend(&backend);
        VirtualClock clock;
        auto port = MakeSystemSerialPort(dir.path());
        int code = 0;
        {
            CTelvarionPCDlg dlg(dir.path(), *port, clock);
            dlg.OnInitDialog();
            if (dlg.GetCount(IDC_COM_LIST) < 1 ||
                dlg.GetItemText(IDC_COM_LIST, 0) != "COM1 (" + line.slave() + ")")
                code = 11;
            dlg.OnConnect();
            if (!code && backend.BoxTexts() != std::vector<std::string>{expected}) code = 12;
            if (!code && backend.Boxes()[0].caption != "ERROR") code = 13;
            if (!code && !dlg.IsVisible(IDC_CONNECT)) code = 14;
        }
        SetBackend(nullptr);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (!root) chmod(line.slave().c_str(), 0620);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 privileges, 11 not listed, 12 box text, 13 caption, 14 the Connect button went";
}

TEST(ComPortListEntries, ADescribedDeviceShowsItsNameAndDescription)
{
    TempDir root;
    AddFakeUsbAdapter(root / "sys", {"ttyUSB0", "usb1/1-2", "1-2:1.0/ttyUSB0", "0403", "6001",
                                     "FTDI", "FT232R USB UART"});
    HeadlessBackend backend;
    SetBackend(&backend);
    VirtualClock clock;
    DescribedPort port(clock, root / "sys", {{1, "ttyUSB0"}});
    port.SetPresent({1, 4});
    {
        CTelvarionPCDlg dlg(root.path(), port, clock);
        dlg.OnInitDialog();
        ASSERT_EQ(dlg.GetCount(IDC_COM_LIST), 2);
        EXPECT_EQ(dlg.GetItemText(IDC_COM_LIST, 0), "COM1 (ttyUSB0, FTDI FT232R USB UART)");
        EXPECT_EQ(dlg.GetItemText(IDC_COM_LIST, 1), "COM4 (memory4)") << "as before";
    }
    SetBackend(nullptr);
}

} // namespace

// The main window's caster icon: the selection dialog, then the two status lines.
#include <gtest/gtest.h>

#include "app/MainDialog.h"
#include "caster/CasterDialogs.h"
#include "caster/CasterFixtures.h"
#include "sim/MemoryPort.h"
#include "ui/headless/HeadlessBackend.h"

namespace
{

// Each test gets its own headless backend, temporary folder, virtual clock and memory port for the
// main window to use.
class CasterRefreshTest : public testing::Test
{
  protected:
    // The backend is installed before the test runs and removed after it, so dialogs from later
    // tests never reach this object.
    void SetUp() override { SetBackend(&backend); }
    void TearDown() override { SetBackend(nullptr); }

    HeadlessBackend backend;
    TempDir dir;
    VirtualClock clock;
    MemoryPort port{clock};
};

// Written into both status lines before the click, so a line the click leaves alone reads back as
// this text.
constexpr const char* kUntouched = "(as before)";

TEST_F(CasterRefreshTest, StatusLinesAfterTheCasterDialog)
{
    struct Row {
        const char* legend;
        int connected;
        const char* gpsSource;
        int streamState;
        int entries;       // in the list
        const char* index; // stored current index
        int choose;        // item chosen in the dialog, -1 none
        bool untickAuth;
        int button; // IDOK or IDCANCEL
        const char *line1006, *line1007;
        bool finishIcon; // 1030 shown instead of 1029
    };
    // Rows cover the paths of the caster icon: a link that is up shows the modem's own caster and
    // the finish icon; an empty list or stored index "7" gives bare labels; the two other GPS
    // sources, a disconnected session and Cancel leave both lines alone.
    const Row rows[] = {
        {"TRIMBLE, no caster link: the chosen entry", 1, "TRIMBLE", 2, 2, "0", 1, false, IDOK,
         "Svr: IBSS east", "Authorization: yes (dev1)", false},
        {"UNKNOWN, authentication off", 1, "UNKNOWN", 2, 2, "0", 0, true, IDOK, "Svr: Caster",
         "Authorization: no", false},
        {"caster link up: the modem's caster, finish icon", 1, "TRIMBLE", 1, 2, "0", 1, false, IDOK,
         "Svr: caster.modem.net /MOUNT1", "Authorization: yes (modem-user)", true},
        {"caster link up, authentication off", 1, "UNKNOWN", 1, 2, "0", 1, true, IDOK,
         "Svr: caster.modem.net /MOUNT1", "Authorization: no", true},
        {"empty list", 1, "TRIMBLE", 2, 0, "", -1, false, IDOK, "Svr:", "Authorization:", false},
        {"stored index beyond the list, nothing chosen", 1, "TRIMBLE", 2, 2, "7", -1, false, IDOK,
         "Svr:", "Authorization:", false},
        {"TOPCON: nothing touched", 1, "TOPCON", 2, 2, "0", 1, false, IDOK, kUntouched, kUntouched,
         false},
        {"QB-318: nothing touched", 1, "QB-318", 1, 2, "0", 1, false, IDOK, kUntouched, kUntouched,
         false},
        {"not connected: nothing touched", 0, "TRIMBLE", 2, 2, "0", 1, false, IDOK, kUntouched,
         kUntouched, false},
        {"Cancel: nothing touched", 1, "TRIMBLE", 1, 2, "0", 1, false, IDCANCEL, kUntouched,
         kUntouched, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CasterConfig file;
        if (row.entries > 0)
            AddServer(file, Server("Caster", "caster.example.org", "2101", "u0", "p0"));
        // The second entry, index 1, has version "3", and a row choosing it expects "Svr: IBSS
        // east".
        if (row.entries > 1)
            AddServer(file, Server("IBSS east", "acme", "2101", "dev1", "p1", "0", "3"));
        file.m_HasCurrent = 1;
        file.m_ServerIndex = row.index;
        // Saved to the folder the window reads its caster list from when it starts.
        ASSERT_TRUE(SaveCasterConfig(file, dir.path()));

        // Script for the selection dialog: pick an item if one is given, maybe untick
        // authentication, then press OK or Cancel.
        backend.OnModal(163, [&row](Dialog& d) {
            if (row.choose >= 0) d.SelectItem(IDC_CS_SERVER, row.choose);
            if (row.untickAuth) d.Click(IDC_CS_AUTH);
            d.Click(row.button);
        });
        std::string line1006, line1007;
        bool linkShown = true, finishShown = false;
        // Runs as the main window's own modal loop: it sets the session, clicks the caster icon,
        // and records the lines and icons the click left behind.
        backend.OnModal(102, [&](Dialog& d) {
            auto& main = static_cast<CTelvarionPCDlg&>(d);
            DeviceSession& s = main.Session();
            s.m_Connected = row.connected;
            s.m_GpsSource = row.gpsSource;
            s.m_StreamState = row.streamState;
            s.m_SrvAddress = "caster.modem.net";
            s.m_SrvMountpoint = "MOUNT1";
            s.m_SrvUser = "modem-user";
            d.SetText(IDC_SER1, kUntouched);
            d.SetText(IDC_AUTH1, kUntouched);
            d.ShowControl(IDC_ICON_LINK, true);
            d.ShowControl(IDC_ICON_UNLINK, false);
            d.Click(IDC_ICON_CASTER);
            line1006 = d.GetText(IDC_SER1);
            line1007 = d.GetText(IDC_AUTH1);
            linkShown = d.IsVisible(IDC_ICON_LINK);
            finishShown = d.IsVisible(IDC_ICON_UNLINK);
            s.m_Connected = 0;
        });
        {
            // Scoped so each row's window is destroyed before the next row saves a new list.
            CTelvarionPCDlg window(dir.path(), port, clock);
            window.DoModal();
        }
        EXPECT_EQ(line1006, row.line1006);
        EXPECT_EQ(line1007, row.line1007);
        EXPECT_EQ(finishShown, row.finishIcon);
        EXPECT_EQ(linkShown, !row.finishIcon);
    }
    // Every modal run in the loop must have hit one of the scripts above.
    EXPECT_EQ(backend.UnscriptedRuns(), 0);
}

} // namespace

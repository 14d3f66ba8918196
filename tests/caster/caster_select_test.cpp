// The caster selection dialog, driven headless.
#include <gtest/gtest.h>

#include "caster/CasterDialogs.h"
#include "caster/CasterFixtures.h"
#include "ui/headless/HeadlessBackend.h"

namespace
{

// Drives the caster selection dialog through the headless backend. Each test loads a fixed
// configuration of three server entries. It then registers a script that runs while the modal
// dialog is open, and checks either what the dialog showed or what it wrote back into the
// configuration and into ntripcfg.txt in a temporary directory. Nested list and entry dialogs get
// their own scripts, and queued Yes answers confirm their prompts. Table-driven tests call
// Populate again for each row, so every row starts from the same stored choice.
class CasterSelectTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Installed before Populate so every dialog a test builds runs headless; TearDown clears
        // it again.
        SetBackend(&backend);
        Populate();
    }
    // A caster, an IBSS entry and another modem; the caster is current.
    void Populate()
    {
        // Reset first so entries from an earlier row of a table-driven test do not pile up; the
        // three AddServer calls then sit at indices 0, 1 and 2.
        cfg.Reset();
        AddServer(cfg, Server("Caster", "caster.example.org", "2101", "u0", "p0", "0", "1"));
        AddServer(cfg, Server("IBSS east", "acme", "2101", "dev1", "p1", "0", "3"));
        AddServer(cfg, Server("Modem B", "10.0.0.7", "5000", "null", "null", "1", "1"));
        // The stored choice: a current block naming index 0, with credentials that differ from
        // entry 0's own u0/p0, so each check can tell which source the dialog showed.
        cfg.m_HasCurrent = 1;
        cfg.m_ServerIndex = "0";
        cfg.m_AuthUser = "stored-user";
        cfg.m_AuthPassword = "stored-pw";
        cfg.m_Auth = "yes";
        cfg.m_Mountpoint = "VRS3";
        cfg.m_MountpointAuto = "yes";
    }
    void TearDown() override { SetBackend(nullptr); }

    int Run(const std::function<void(Dialog&)>& script)
    {
        // Registered before DoModal because the backend runs the script once that dialog opens;
        // Run returns whatever ended the dialog, such as IDOK or IDCANCEL.
        backend.OnModal(163, script);
        // The dialog works on cfg itself and saves into the temporary directory, which tests read
        // back as ntripcfg.txt.
        cCasterDialog dlg(&cfg, dir.path());
        return dlg.DoModal();
    }

    // What the dialog shows.
    struct Look {
        std::vector<std::string> items;
        // -2 is a value the combo never reports, so a Look that See never filled fails every
        // selection check instead of passing as -1, which means no selection.
        int selected = -2;
        std::string userLabel, passwordLabel, user, password, mountpoint;
        bool authVisible = false, auth = false, mountpointAuto = false;
    };
    // Snapshots every control the tests check, so the assertions can run after DoModal returns
    // rather than inside the script.
    static Look See(const Dialog& d)
    {
        Look l;
        for (int i = 0; i < d.GetCount(IDC_CS_SERVER); ++i)
            l.items.push_back(d.GetItemText(IDC_CS_SERVER, i));
        l.selected = d.GetCurSel(IDC_CS_SERVER);
        l.userLabel = d.GetText(IDC_CS_USER_LABEL);
        l.passwordLabel = d.GetText(IDC_CS_PASSWORD_LABEL);
        l.user = d.GetText(IDC_CS_USER);
        l.password = d.GetText(IDC_CS_PASSWORD);
        l.mountpoint = d.GetText(IDC_CS_MOUNTPOINT);
        l.authVisible = d.IsVisible(IDC_CS_AUTH);
        l.auth = d.GetCheck(IDC_CS_AUTH);
        l.mountpointAuto = d.GetCheck(IDC_CS_MOUNTPOINT_AUTO);
        return l;
    }

    HeadlessBackend backend;
    TempDir dir;
    CasterConfig cfg;
};

const std::vector<std::string> kNames{"Caster", "IBSS east", "Modem B"};

TEST_F(CasterSelectTest, OpeningShowsTheStoredChoice)
{
    struct Row {
        const char* legend;
        std::function<void(CasterConfig&)> setup;
        std::vector<std::string> items;
        int selected;
        const char *userLabel, *user;
        bool auth, mountpointAuto;
        const char* mountpoint;
    };
    // Each row changes one thing from Populate's state. On opening, the caption is "User :" with a
    // space, unlike "User:" after a selection, and the stored credentials are shown whatever entry
    // is current. Even the device entry at index 2 therefore shows stored-user.
    const Row rows[] = {
        {"current caster: the stored credentials, not the entry's", [](CasterConfig&) {}, kNames, 0,
         "User :", "stored-user", true, true, "VRS3"},
        {"current IBSS entry shows Device:", [](CasterConfig& c) { c.m_ServerIndex = "1"; }, kNames,
         1, "Device:", "stored-user", true, true, "VRS3"},
        {"a device entry is not presented on opening",
         [](CasterConfig& c) { c.m_ServerIndex = "2"; }, kNames, 2, "User :", "stored-user", true,
         true, "VRS3"},
        {"flags other than yes leave the boxes clear",
         [](CasterConfig& c) {
             c.m_Auth = "no";
             c.m_MountpointAuto = "";
         },
         kNames, 0, "User :", "stored-user", false, false, "VRS3"},
        {"index beyond the list selects nothing", [](CasterConfig& c) { c.m_ServerIndex = "7"; },
         kNames, -1, "User :", "stored-user", true, true, "VRS3"},
        {"no current entry: everything empty even with entries",
         [](CasterConfig& c) { c.m_HasCurrent = 0; },
         {},
         -1,
         "User :",
         "",
         false,
         false,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Repopulate so the previous row's setup, and anything the dialog wrote, does not carry
        // over.
        Populate();
        row.setup(cfg);
        Look l;
        Run([&](Dialog& d) { l = See(d); });
        EXPECT_EQ(l.items, row.items);
        EXPECT_EQ(l.selected, row.selected);
        EXPECT_EQ(l.userLabel, row.userLabel);
        EXPECT_EQ(l.user, row.user);
        // The password follows the user: stored-pw wherever stored-user is shown, and empty where
        // the user is empty, as in the last row.
        EXPECT_EQ(l.password, row.user[0] ? "stored-pw" : "");
        // On opening, the authentication box is visible in every row, the device entry included;
        // only selecting that entry hides it.
        EXPECT_TRUE(l.authVisible);
        EXPECT_EQ(l.auth, row.auth);
        EXPECT_EQ(l.mountpointAuto, row.mountpointAuto);
        EXPECT_EQ(l.mountpoint, row.mountpoint);
    }
}

TEST_F(CasterSelectTest, SelectingAnEntryPresentsIt)
{
    struct Row {
        const char* legend;
        int item;
        const char *userLabel, *passwordLabel, *user, *password;
        bool authVisible;
    };
    // A selection shows the entry's own fields: u0/p0 for the caster, and dev1/p1 under Device:
    // for the IBSS entry. For the third entry it shows the address and port under IP:/Port:, with
    // the authentication box hidden.
    const Row rows[] = {
        {"NTRIP caster", 0, "User:", "Password:", "u0", "p0", true},
        {"IBSS", 1, "Device:", "Password:", "dev1", "p1", true},
        {"another modem: address and port, no authentication", 2, "IP:", "Port:", "10.0.0.7",
         "5000", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Look l;
        Run([&](Dialog& d) {
            // Because index 2 is selected first, rows 0 and 1 check that leaving the device entry
            // restores the labels and the box; row 2 selects it twice.
            d.SelectItem(IDC_CS_SERVER, 2); // from a device entry back, too
            d.SelectItem(IDC_CS_SERVER, row.item);
            l = See(d);
        });
        EXPECT_EQ(l.userLabel, row.userLabel);
        EXPECT_EQ(l.passwordLabel, row.passwordLabel);
        EXPECT_EQ(l.user, row.user);
        EXPECT_EQ(l.password, row.password);
        EXPECT_EQ(l.authVisible, row.authVisible);
    }
}

TEST_F(CasterSelectTest, OkStoresTheChoiceOverTheModemsCredentialsAndSaves)
{
    const int result = Run([](Dialog& d) {
        // Entry 2's user and password are the text null, and OK copies them over stored-user and
        // stored-pw.
        d.SelectItem(IDC_CS_SERVER, 2);
        d.Click(IDOK); // the hidden authentication box still counts: it stays ticked
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(cfg.m_ServerIndex.str(), "2");
    EXPECT_EQ(cfg.m_AuthUser.str(), "null");
    EXPECT_EQ(cfg.m_AuthPassword.str(), "null");
    EXPECT_EQ(cfg.m_Auth.str(), "yes");
    EXPECT_EQ(cfg.m_HasCurrent, 1);
    // The file must equal the serialization of cfg as it stands after OK, so the save happens
    // after the choice is stored.
    EXPECT_EQ(dir.Read("ntripcfg.txt"), SerializeCasterConfig(cfg));
}

TEST_F(CasterSelectTest, MountpointAndAuthenticationAtOk)
{
    const std::string a60(60, 'm');
    struct Row {
        const char* legend;
        std::string typed;
        bool ticked, auth;
        std::string mountpoint, mountpointAuto, storedAuth;
    };
    // The auto flag is stored as yes only together with a non-empty mountpoint, as the first row
    // shows, and the authentication flag follows its box. A mountpoint of 60 m's is stored as its
    // first 48.
    const Row rows[] = {
        {"empty edit with the box ticked stores no", "", true, true, "", "no", "yes"},
        {"mountpoint with the box ticked", "RTCM3", true, true, "RTCM3", "yes", "yes"},
        {"mountpoint with the box clear", "RTCM3", false, false, "RTCM3", "no", "no"},
        {"long mountpoint is cut to 48 characters", a60, true, true, a60.substr(0, 48), "yes",
         "yes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Run([&](Dialog& d) {
            d.TypeText(IDC_CS_MOUNTPOINT, row.typed);
            // Click toggles, so it is done only when the box differs from the wanted state; since
            // cfg is not repopulated in this loop, this also frees each row from the flags the
            // previous row stored.
            if (d.GetCheck(IDC_CS_MOUNTPOINT_AUTO) != row.ticked) d.Click(IDC_CS_MOUNTPOINT_AUTO);
            if (d.GetCheck(IDC_CS_AUTH) != row.auth) d.Click(IDC_CS_AUTH);
            d.Click(IDOK);
        });
        EXPECT_EQ(cfg.m_Mountpoint.str(), row.mountpoint);
        EXPECT_EQ(cfg.m_MountpointAuto.str(), row.mountpointAuto);
        EXPECT_EQ(cfg.m_Auth.str(), row.storedAuth);
    }
}

TEST_F(CasterSelectTest, OkWithNoEntrySelectedKeepsTheServerAndTakesTheRest)
{
    // Index 7 lies beyond the three entries, so the dialog opens with nothing selected.
    cfg.m_ServerIndex = "7";
    Run([](Dialog& d) {
        d.TypeText(IDC_CS_MOUNTPOINT, "NEAR");
        // The box starts ticked from the stored yes, so one click clears it and no is stored.
        d.Click(IDC_CS_AUTH);
        d.Click(IDOK);
    });
    // With nothing selected, OK keeps the server index and the stored credentials but still takes
    // the mountpoint and the authentication box.
    EXPECT_EQ(cfg.m_ServerIndex.str(), "7");
    EXPECT_EQ(cfg.m_AuthUser.str(), "stored-user");
    EXPECT_EQ(cfg.m_AuthPassword.str(), "stored-pw");
    EXPECT_EQ(cfg.m_Auth.str(), "no");
    EXPECT_EQ(cfg.m_Mountpoint.str(), "NEAR");
    EXPECT_EQ(dir.Read("ntripcfg.txt"), SerializeCasterConfig(cfg));
}

TEST_F(CasterSelectTest, CancelDiscardsTheDialogButKeepsListChanges)
{
    // The list dialog's script deletes the third entry and closes with OK; the Answer queued below
    // confirms that deletion.
    backend.OnModal(164, [](Dialog& d) {
        d.SelectItem(IDC_CL_SERVERS, 2);
        d.Click(IDC_CL_DELETE);
        d.Click(IDOK);
    });
    backend.Answer(IDYES);
    // Copied before Run so the fields the dialog could change can be compared afterwards.
    const CasterConfig before = cfg;
    const int result = Run([](Dialog& d) {
        d.Click(IDC_CS_LIST);
        d.SelectItem(IDC_CS_SERVER, 1);
        d.TypeText(IDC_CS_MOUNTPOINT, "OTHER");
        d.Click(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    // The deletion made in the list dialog survives the Cancel, turning three entries into two,
    // while index, credentials and mountpoint stay as they were.
    EXPECT_EQ(cfg.m_ServerCount, 2);
    EXPECT_EQ(cfg.m_ServerIndex.str(), before.m_ServerIndex.str());
    EXPECT_EQ(cfg.m_AuthUser.str(), before.m_AuthUser.str());
    EXPECT_EQ(cfg.m_Mountpoint.str(), "VRS3");
}

TEST_F(CasterSelectTest, NoCurrentBlockUntilAnAddLeavesExactlyOneEntry)
{
    // A file whose current block names no server.
    cfg.m_HasCurrent = 0;
    cfg.m_ServerIndex.Clear();
    // The list dialog closes unchanged, yet pressing the list button still fills the combo with
    // all three entries, though it opened empty.
    backend.OnModal(164, [](Dialog& d) { d.Click(IDOK); });
    Look afterList;
    Run([&](Dialog& d) {
        d.Click(IDC_CS_LIST);
        afterList = See(d);
        d.Click(IDOK);
    });
    EXPECT_EQ(afterList.items, kNames);
    // With no current block the refilled list selects the first entry and shows its own user, u0.
    EXPECT_EQ(afterList.selected, 0);
    EXPECT_EQ(afterList.user, "u0");
    // OK with no current block stores no choice: HasCurrent stays 0, the stored user is kept, and
    // the file gets an empty current block.
    EXPECT_EQ(cfg.m_HasCurrent, 0);
    EXPECT_EQ(cfg.m_AuthUser.str(), "stored-user"); // no choice stored
    EXPECT_NE(dir.Read("ntripcfg.txt").find("<current></current>\r\n"), std::string::npos);

    // Delete all three, then Add one: that one is current at once, and shown selected.
    backend.OnModal(164, [](Dialog& d) {
        // Index 0 is selected on every pass because each deletion shifts the rest up; three passes
        // empty the list, and Add then opens the entry dialog scripted below.
        for (int i = 0; i < 3; ++i) {
            d.SelectItem(IDC_CL_SERVERS, 0);
            d.Click(IDC_CL_DELETE);
        }
        d.Click(IDC_CL_ADD);
        d.Click(IDOK);
    });
    // One Yes for each deletion's confirmation, queued in order.
    for (int i = 0; i < 3; ++i)
        backend.Answer(IDYES);
    backend.OnModal(165, [](Dialog& d) {
        d.TypeText(IDC_CE_NAME, "Fresh");
        d.TypeText(IDC_CE_USER, "fu");
        d.TypeText(IDC_CE_PASSWORD, "fp");
        d.Click(IDOK);
    });
    Run([&](Dialog& d) {
        d.Click(IDC_CS_LIST);
        afterList = See(d);
        d.Click(IDOK);
    });
    EXPECT_EQ(afterList.items, std::vector<std::string>{"Fresh"});
    EXPECT_EQ(afterList.selected, 0);
    EXPECT_EQ(afterList.user, "fu");
    EXPECT_EQ(afterList.password, "fp");
    // Adding the only entry to an empty list makes it current at once: HasCurrent is 1, the index
    // is 0, and the file's current block names server 0.
    EXPECT_EQ(cfg.m_HasCurrent, 1);
    EXPECT_EQ(cfg.m_ServerIndex.str(), "0");
    EXPECT_NE(dir.Read("ntripcfg.txt").find("<current>\r\n<server>0</server>\r\n"),
              std::string::npos);
}

TEST_F(CasterSelectTest, ListButtonSelectsTheCurrentEntryOrTheLast)
{
    struct Row {
        const char* legend;
        const char* index;
        int deleteItem; // in the list dialog, -1 none
        int selected;
        const char* user;
    };
    // Indices 9 and -1 lie outside 0..2, so the last entry, index 2, is selected and its user
    // field shows its address. Emptying the list leaves no selection and empty fields.
    const Row rows[] = {
        {"current index inside the list", "1", -1, 1, "dev1"},
        {"current index beyond the list selects the last", "9", -1, 2, "10.0.0.7"},
        {"negative index selects the last", "-1", -1, 2, "10.0.0.7"},
        {"emptied list clears the statics", "0", 0, -1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Populate();
        cfg.m_ServerIndex = row.index;
        // Any non-negative deleteItem means deleting all three entries; the value itself is not
        // otherwise used.
        const int deletions = row.deleteItem >= 0 ? 3 : 0;
        backend.OnModal(164, [deletions](Dialog& d) {
            for (int i = 0; i < deletions; ++i) {
                d.SelectItem(IDC_CL_SERVERS, 0);
                d.Click(IDC_CL_DELETE);
            }
            d.Click(IDOK);
        });
        for (int i = 0; i < deletions; ++i)
            backend.Answer(IDYES);
        Look l;
        Run([&](Dialog& d) {
            d.Click(IDC_CS_LIST);
            l = See(d);
            d.Click(IDOK); // OK with the list emptied reads nothing
        });
        EXPECT_EQ(l.selected, row.selected);
        EXPECT_EQ(l.user, row.user);
        // The item list is compared only when nothing was deleted.
        if (!deletions) {
            EXPECT_EQ(l.items, kNames);
        }
    }
}

} // namespace

// The caster list and the caster editor, driven headless.
#include <gtest/gtest.h>

#include "caster/CasterDialogs.h"
#include "caster/CasterFixtures.h"
#include "ui/headless/HeadlessBackend.h"

namespace
{

// Runs the caster list (template 164) and the caster editor (template 165) headless, on a
// CasterConfig in memory. The list saves ntripcfg.txt into the fixture's temporary directory,
// where the tests read it back.
class CasterListTest : public testing::Test
{
  protected:
    // Every dialog in these tests draws through this backend. It is detached in TearDown so that
    // tests after this one start without it.
    void SetUp() override { SetBackend(&backend); }
    void TearDown() override { SetBackend(nullptr); }

    // Runs the list dialog with a script, then presses OK unless the script ended it.
    void RunList(const std::function<void(Dialog&)>& script)
    {
        // The handler copies the script, so it outlives RunList's argument. OK is pressed only
        // when the script has not ended the dialog itself, for example by Escape or Cancel.
        backend.OnModal(164, [script](Dialog& d) {
            script(d);
            if (!d.Ended()) d.Click(IDOK);
        });
        // The list gets the config by pointer and the directory to save into. DoModal returns once
        // the scripted handler has ended it.
        cCasterListDialog dlg(&cfg, dir.path());
        dlg.DoModal();
    }
    // The next editor run types these values and presses OK.
    void ScriptEditor(const std::string& name, const std::string& user = "user",
                      const std::string& password = "pw")
    {
        // The strings are captured by value because the handler runs later, when the list's Add or
        // Edit opens the editor. The address is built from the name, so "Base Nord" gives "Base
        // Nord.example.org".
        backend.OnModal(165, [=](Dialog& d) {
            d.TypeText(IDC_CE_NAME, name);
            d.TypeText(IDC_CE_ADDRESS, name + ".example.org");
            d.TypeText(IDC_CE_PORT, "2101");
            d.TypeText(IDC_CE_USER, user);
            d.TypeText(IDC_CE_PASSWORD, password);
            d.Click(IDOK);
        });
    }
    void Fill(int count)
    {
        // Appends count entries: srvN at host hN, port 2101, user uN, password pN. For example,
        // Fill(3) makes srv0, srv1 and srv2.
        for (int i = 0; i < count; ++i)
            AddServer(cfg, Server("srv" + std::to_string(i), "h" + std::to_string(i), "2101",
                                  "u" + std::to_string(i), "p" + std::to_string(i)));
    }
    static std::vector<std::string> Items(const Dialog& d, int id)
    {
        std::vector<std::string> items;
        for (int i = 0; i < d.GetCount(id); ++i)
            items.push_back(d.GetItemText(id, i));
        return items;
    }

    HeadlessBackend backend;
    TempDir dir;
    CasterConfig cfg;
};

TEST_F(CasterListTest, FirstAddMakesTheEntryCurrentAndTheFileHasAFullCurrentBlock)
{
    std::vector<std::string> shown;
    int selected = 0;
    // Scripted before the list runs, so the editor that Add opens types these values and presses
    // OK.
    ScriptEditor("Base Nord", "rover", "secret");
    RunList([&](Dialog& d) {
        EXPECT_EQ(d.GetCount(IDC_CL_SERVERS), 0);
        d.Click(IDC_CL_ADD);
        shown = Items(d, IDC_CL_SERVERS);
        selected = d.GetCurSel(IDC_CL_SERVERS);
    });
    EXPECT_EQ(shown, std::vector<std::string>{"Base Nord"});
    // After the Add, nothing is selected in the list.
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(cfg.m_ServerCount, 1);
    // The first entry becomes current as index "0", and its user and password become the auth
    // credentials. The editor stores device flag "0" and version "1".
    EXPECT_EQ(cfg.m_HasCurrent, 1);
    EXPECT_EQ(cfg.m_ServerIndex.str(), "0");
    EXPECT_EQ(cfg.m_AuthUser.str(), "rover");
    EXPECT_EQ(cfg.m_AuthPassword.str(), "secret");
    EXPECT_EQ(cfg.m_Servers[0].m_IsDevice.str(), "0");
    EXPECT_EQ(cfg.m_Servers[0].m_Version.str(), "1");
    // The current block names server 0 with auth yes and the credentials, then the one sv entry
    // follows. The ip keeps the space taken from the name.
    EXPECT_EQ(dir.Read("ntripcfg.txt"),
              "<config>\r\n<current>\r\n<server>0</server>\r\n<auth value=\"yes\">\r\n"
              "<user>rover</user>\r\n<password>secret</password>\r\n</auth>\r\n"
              "<carrier value=\"no\"></carrier>\r\n<AutoConnection></AutoConnection>\r\n"
              "<mountpoint value=\"no\"></mountpoint>\r\n</current>\r\n<servers>\r\n<sv num=0>\r\n"
              "<name>Base Nord</name>\r\n<ip>Base Nord.example.org</ip>\r\n<port>2101</port>\r\n"
              "<user>rover</user>\r\n<Password>secret</Password>\r\n<Telvarion>0</Telvarion>\r\n"
              "<vntrip>1</vntrip>\r\n</sv>\r\n</servers>\r\n</config>\r\n");
}

TEST_F(CasterListTest, CancelledAddWithOneEntryStillMakesItCurrent)
{
    Fill(1);
    // A stale user in the config shows that even a cancelled Add made entry 0 current, which
    // copied its user u0 over it.
    cfg.m_AuthUser = "from-modem";
    backend.OnModal(165, [](Dialog& d) { d.Click(IDCANCEL); });
    RunList([](Dialog& d) { d.Click(IDC_CL_ADD); });
    EXPECT_EQ(cfg.m_ServerCount, 1);
    EXPECT_EQ(cfg.m_HasCurrent, 1);
    EXPECT_EQ(cfg.m_AuthUser.str(), "u0");
}

TEST_F(CasterListTest, DeleteAdjustsTheCurrentEntry)
{
    // Per row: count entries, the current index and flag before, the entry selected (-1 for none)
    // and the answer to the question. Then the count, index, auth user, flag and names expected
    // afterwards.
    struct Row {
        const char* legend;
        int count;
        const char* current;
        int hasCurrent;
        int select; // -1: nothing selected
        int answer; // to the question
        int count2; // entries afterwards
        const char *current2, *authUser2;
        int hasCurrent2;
        std::vector<std::string> names;
    };
    // Example, "before the current": 3 entries with current "2", delete entry 0. srv1 and srv2
    // remain, and the current becomes "1" with auth user u2, the same server at its new index.
    // Deleting after the current leaves both the index and the modem's user. An index outside the
    // list, such as "7", also stays.
    const Row rows[] = {
        {"the only entry", 1, "0", 1, 0, IDYES, 0, "", "", 0, {}},
        {"the current entry: entry 0 becomes current",
         3,
         "1",
         1,
         1,
         IDYES,
         2,
         "0",
         "u0",
         1,
         {"srv0", "srv2"}},
        {"the current entry 0", 3, "0", 1, 0, IDYES, 2, "0", "u1", 1, {"srv1", "srv2"}},
        {"before the current: same server, new index",
         3,
         "2",
         1,
         0,
         IDYES,
         2,
         "1",
         "u2",
         1,
         {"srv1", "srv2"}},
        {"after the current: no change",
         3,
         "0",
         1,
         2,
         IDYES,
         2,
         "0",
         "from-modem",
         1,
         {"srv0", "srv1"}},
        {"no current entry chosen keeps m_HasCurrent 0",
         3,
         "",
         0,
         0,
         IDYES,
         2,
         "0",
         "u1",
         0,
         {"srv1", "srv2"}},
        {"current index outside the list stays",
         3,
         "7",
         1,
         0,
         IDYES,
         2,
         "7",
         "from-modem",
         1,
         {"srv1", "srv2"}},
        {"answer No", 3, "1", 1, 1, IDNO, 3, "1", "from-modem", 1, {"srv0", "srv1", "srv2"}},
        {"nothing selected: no question",
         3,
         "1",
         1,
         -1,
         0,
         3,
         "1",
         "from-modem",
         1,
         {"srv0", "srv1", "srv2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // One fixture serves every row, so the config and the recorded boxes are cleared first.
        cfg.Reset();
        backend.ClearBoxes();
        Fill(row.count);
        cfg.m_ServerIndex = row.current;
        cfg.m_HasCurrent = row.hasCurrent;
        cfg.m_AuthUser = "from-modem"; // credentials the worker took from the modem
        // A row with answer 0 queues no answer, and no question may appear for it.
        if (row.answer) backend.Answer(row.answer);
        std::vector<std::string> shown;
        int selected = 0;
        RunList([&](Dialog& d) {
            if (row.select >= 0) d.SelectItem(IDC_CL_SERVERS, row.select);
            d.Click(IDC_CL_DELETE);
            shown = Items(d, IDC_CL_SERVERS);
            selected = d.GetCurSel(IDC_CL_SERVERS);
        });
        const auto boxes = backend.Boxes();
        // Exactly one question when an answer was queued, none otherwise.
        ASSERT_EQ(boxes.size(), row.answer ? 1u : 0u);
        if (row.answer) {
            EXPECT_EQ(boxes[0].text, "Do you want to delete this server?");
            EXPECT_EQ(boxes[0].caption, "Delete");
            EXPECT_EQ(boxes[0].buttons, MB_YESNO);
        }
        EXPECT_EQ(cfg.m_ServerCount, row.count2);
        EXPECT_EQ(cfg.m_ServerIndex.str(), row.current2);
        EXPECT_EQ(cfg.m_AuthUser.str(), row.authUser2);
        EXPECT_EQ(cfg.m_HasCurrent, row.hasCurrent2);
        EXPECT_EQ(shown, row.names);
        // After a confirmed delete nothing stays selected; rows answered No are not checked for
        // this.
        if (row.answer == IDYES) {
            EXPECT_EQ(selected, -1);
        }
        // The slots past the count are empty, so a delete leaves no copy of the last entry behind.
        for (int i = cfg.m_ServerCount; i < kMaxServers; ++i)
            EXPECT_TRUE(cfg.m_Servers[size_t(i)].m_Name.empty()) << i;
        // The file written on OK is parsed back and must agree with memory on count and current
        // flag.
        CasterConfig saved;
        ParseCasterConfig(saved, dir.Read("ntripcfg.txt"));
        EXPECT_EQ(saved.m_ServerCount, row.count2);
        EXPECT_EQ(saved.m_HasCurrent, row.hasCurrent2);
    }
}

TEST_F(CasterListTest, DeletingTheOnlyEntrySavesTheEmptyCurrentLine)
{
    Fill(1);
    ChooseServer(cfg, 0);
    cfg.m_HasCurrent = 1;
    backend.Answer(IDYES);
    RunList([](Dialog& d) {
        d.SelectItem(IDC_CL_SERVERS, 0);
        d.Click(IDC_CL_DELETE);
    });
    // With no entry left, the current block is written empty, without a server tag, and the
    // servers block has nothing in it.
    EXPECT_EQ(dir.Read("ntripcfg.txt"),
              "<config>\r\n<current></current>\r\n<servers>\r\n</servers>\r\n</config>\r\n");
}

TEST_F(CasterListTest, LaterEntriesKeepProtocolAndDeviceFlagAfterADeleteInTheMiddle)
{
    // Entry 0 has version "2" and the modem entry device flag "1", so the shift after the delete
    // must move every field of each entry.
    AddServer(cfg, Server("a", "h", "1", "u", "p", "0", "2"));
    AddServer(cfg, Server("b", "h", "1", "u", "p", "0", "1"));
    const CasterServer modem = Server("modem", "10.1.1.1", "5000", "", "", "1", "1");
    const CasterServer ibss = Server("ibss", "org", "2101", "dev", "pw", "0", "3");
    AddServer(cfg, modem);
    AddServer(cfg, ibss);
    backend.Answer(IDYES);
    RunList([](Dialog& d) {
        d.SelectItem(IDC_CL_SERVERS, 1);
        d.Click(IDC_CL_DELETE);
    });
    // Entry 1 is gone and the two after it moved up one slot each.
    ASSERT_EQ(cfg.m_ServerCount, 3);
    EXPECT_EQ(cfg.m_Servers[0].m_Version.str(), "2");
    ExpectSameServer(cfg.m_Servers[1], modem, "modem moved up");
    ExpectSameServer(cfg.m_Servers[2], ibss, "IBSS moved up");
}

TEST_F(CasterListTest, AddIsDisabledAtTwentyFiveEntries)
{
    struct Row {
        const char* legend;
        int count;
        bool addOne;  // Add with the editor's OK
        bool enabled; // "Add" afterwards
        int count2;
    };
    // The limit is 25 entries. Opening with 24 leaves Add enabled, and one Add at 24 reaches 25
    // and disables it.
    const Row rows[] = {
        {"opening with 25", 25, false, false, 25},
        {"opening with 24", 24, false, true, 24},
        {"the 25th Add", 24, true, false, 25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        cfg.Reset();
        Fill(row.count);
        if (row.addOne) ScriptEditor("last");
        bool enabled = false;
        RunList([&](Dialog& d) {
            if (row.addOne) d.Click(IDC_CL_ADD);
            // Read after the optional Add, still inside the list, before the handler presses OK.
            enabled = d.IsEnabled(IDC_CL_ADD);
        });
        EXPECT_EQ(enabled, row.enabled);
        EXPECT_EQ(cfg.m_ServerCount, row.count2);
    }
    // The editor itself stores no 26th entry.
    backend.OnModal(165, [](Dialog& d) {
        d.TypeText(IDC_CE_NAME, "26th");
        d.Click(IDOK);
    });
    // Index -1 opens the editor on a new entry while the list is full. It returns 0, as OK does
    // elsewhere, yet the count stays at kMaxServers.
    cCasterEditDialog editor(&cfg, -1);
    EXPECT_EQ(editor.DoModal(), 0);
    EXPECT_EQ(cfg.m_ServerCount, kMaxServers);
}

TEST_F(CasterListTest, OkIsTheOnlyWayOut)
{
    Fill(2);
    bool endedByEscape = true;
    RunList([&](Dialog& d) {
        // Escape does not end the list. With no system menu in its template either, the handler's
        // OK is what closes it.
        d.PressEscape();
        endedByEscape = d.Ended();
    });
    EXPECT_FALSE(endedByEscape);
    EXPECT_FALSE(FindDialogTemplate(164)->systemMenu);
    // After OK, the file holds exactly what SerializeCasterConfig makes of the config in memory.
    EXPECT_EQ(dir.Read("ntripcfg.txt"), SerializeCasterConfig(cfg));
}

TEST_F(CasterListTest, EditShowsTheEntryAndStoresWhatIsTyped)
{
    Fill(2);
    cfg.m_Servers[1].m_IsDevice = "1";
    cfg.m_Servers[1].m_Version = "2";
    std::vector<std::string> seen;
    backend.OnModal(165, [&](Dialog& d) {
        // The editor opens showing the chosen entry's five texts and its protocol; version "2"
        // shows as NTRIP 2.0.
        for (int id : {IDC_CE_NAME, IDC_CE_ADDRESS, IDC_CE_PORT, IDC_CE_USER, IDC_CE_PASSWORD})
            seen.push_back(d.GetText(id));
        seen.push_back(d.GetItemText(IDC_CE_PROTOCOL, d.GetCurSel(IDC_CE_PROTOCOL)));
        d.TypeText(IDC_CE_NAME, "renamed");
        d.TypeText(IDC_CE_PORT, "");
        d.Click(IDOK);
    });
    std::vector<std::string> shown;
    RunList([&](Dialog& d) {
        d.Click(IDC_CL_EDIT); // nothing selected: nothing happens
        d.SelectItem(IDC_CL_SERVERS, 1);
        d.Click(IDC_CL_EDIT);
        shown = Items(d, IDC_CL_SERVERS);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"srv1", "h1", "2101", "u1", "p1", "NTRIP 2.0"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"srv0", "renamed"}));
    // One editor run only, because the first Edit with nothing selected opened nothing.
    EXPECT_EQ(backend.ModalRuns(), (std::vector<int>{164, 165}));
    EXPECT_EQ(cfg.m_Servers[1].m_Port.str(), "");      // not validated
    EXPECT_EQ(cfg.m_Servers[1].m_IsDevice.str(), "0"); // the editor makes casters only
    EXPECT_EQ(cfg.m_Servers[1].m_Version.str(), "2");
}

class CasterEditTest : public CasterListTest
{
  protected:
    // Opens the editor on entry `index` and runs the script.
    int RunEditor(int index, const std::function<void(Dialog&)>& script)
    {
        // Index -1 opens the editor on a new entry; any other index edits the entry at that index.
        backend.OnModal(165, script);
        cCasterEditDialog dlg(&cfg, index);
        return dlg.DoModal();
    }
};

TEST_F(CasterEditTest, ProtocolSetsLabelsAndPort)
{
    Fill(1);
    struct Row {
        const char* legend;
        // choose lists the protocol items picked one after another, and selected is the result.
        // The labels, the port text and whether the port is enabled are read before OK; stored is
        // the version saved.
        const char* version; // of the entry; nullptr opens a new entry
        std::vector<int> choose;
        int selected;
        const char *addressLabel, *userLabel, *port;
        bool portEnabled;
        const char* stored; // version after OK
    };
    // Protocol items 0, 1 and 2 are NTRIP 1.0, NTRIP 2.0 and IBSS, stored as versions 1, 2 and 3.
    // Choosing IBSS relabels the fields Organization and Device, sets the port to 2101 and
    // disables it. Switching back keeps 2101 and enables it. A version outside 1 to 3, or an empty
    // one, opens with nothing chosen and is saved as 0.
    const Row rows[] = {
        {"new entry keeps the template labels",
         nullptr,
         {},
         0,
         "Server :",
         "User :",
         "",
         true,
         "1"},
        {"IBSS then NTRIP 2.0 keeps 2101, enabled",
         "1",
         {2, 1},
         1,
         "Server:",
         "User:",
         "2101",
         true,
         "2"},
        {"choosing IBSS", "1", {2}, 2, "Organization:", "Device:", "2101", false, "3"},
        {"version 3 opens as IBSS, port text kept",
         "3",
         {},
         2,
         "Organization:",
         "Device:",
         "2101x",
         false,
         "3"},
        {"version 2 opens as NTRIP 2.0", "2", {}, 1, "Server:", "User:", "2101x", true, "2"},
        {"version 5 opens with nothing selected, saved as 0",
         "5",
         {},
         -1,
         "Server:",
         "User:",
         "2101x",
         true,
         "0"},
        {"empty version opens with nothing selected",
         "",
         {},
         -1,
         "Server:",
         "User:",
         "2101x",
         true,
         "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        cfg.Reset();
        Fill(1);
        // A port text no protocol choice produces, so each row shows whether the editor rewrote it
        // or kept it.
        cfg.m_Servers[0].m_Port = "2101x";
        if (row.version) cfg.m_Servers[0].m_Version = row.version;
        std::vector<std::string> items;
        int selected = 0;
        std::string addressLabel, userLabel, port;
        bool portEnabled = false;
        // A row without a version opens a new entry. That entry lands after the Fill entry at
        // index 1, which is why the stored slot below is chosen by the row.
        const int result = RunEditor(row.version ? 0 : -1, [&](Dialog& d) {
            items = Items(d, IDC_CE_PROTOCOL);
            for (int item : row.choose)
                d.SelectItem(IDC_CE_PROTOCOL, item);
            selected = d.GetCurSel(IDC_CE_PROTOCOL);
            addressLabel = d.GetText(IDC_CE_ADDRESS_LABEL);
            userLabel = d.GetText(IDC_CE_USER_LABEL);
            port = d.GetText(IDC_CE_PORT);
            portEnabled = d.IsEnabled(IDC_CE_PORT);
            d.Click(IDOK);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(items, (std::vector<std::string>{"NTRIP 1.0", "NTRIP 2.0", "IBSS"}));
        EXPECT_EQ(selected, row.selected);
        EXPECT_EQ(addressLabel, row.addressLabel);
        EXPECT_EQ(userLabel, row.userLabel);
        EXPECT_EQ(port, row.port);
        EXPECT_EQ(portEnabled, row.portEnabled);
        const int stored = row.version ? 0 : 1;
        EXPECT_EQ(cfg.m_Servers[size_t(stored)].m_Version.str(), row.stored);
        EXPECT_EQ(cfg.m_Servers[size_t(stored)].m_Port.str(), row.port);
    }
}

TEST_F(CasterEditTest, TypedTextIsCutTo48CharactersAndToTheStorage)
{
    const std::string a60(60, 'a');
    std::string e60; // 60 two-byte characters: 48 of them are 96 bytes, the storage holds 49
    for (int i = 0; i < 60; ++i)
        e60 += "\xC3\xA9";
    struct Row {
        const char* legend;
        std::string typed, stored;
    };
    // Every field is cut to 48 characters. For é, two bytes each, only the first 48 bytes fit in
    // the storage: 24 whole characters, cut between two of them.
    const Row rows[] = {
        {"48 ASCII characters", a60.substr(0, 48), a60.substr(0, 48)},
        {"longer ASCII input", a60, a60.substr(0, 48)},
        {"two-byte characters cut on a character", e60, e60.substr(0, 48)},
        {"empty", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        cfg.Reset();
        RunEditor(-1, [&](Dialog& d) {
            for (int id : {IDC_CE_NAME, IDC_CE_ADDRESS, IDC_CE_PORT, IDC_CE_USER, IDC_CE_PASSWORD})
                d.TypeText(id, row.typed);
            d.Click(IDOK);
        });
        ASSERT_EQ(cfg.m_ServerCount, 1);
        const CasterServer& s = cfg.m_Servers[0];
        for (const CfgText* t : {&s.m_Name, &s.m_Address, &s.m_Port, &s.m_User, &s.m_Password})
            EXPECT_EQ(t->str(), row.stored);
    }
}

TEST_F(CasterEditTest, CancelLeavesTheEntryAsItWas)
{
    Fill(2);
    // A copy taken before the editor runs, compared field by field after Cancel.
    const CasterServer before = cfg.m_Servers[1];
    const int result = RunEditor(1, [](Dialog& d) {
        d.TypeText(IDC_CE_NAME, "changed");
        d.SelectItem(IDC_CE_PROTOCOL, 2);
        d.Click(IDCANCEL);
    });
    // Cancel returns IDCANCEL, where OK returned 0 in the tests above, and the typed name and
    // protocol choice are dropped.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(cfg.m_ServerCount, 2);
    ExpectSameServer(cfg.m_Servers[1], before, "unchanged");
}

} // namespace

namespace
{
// OK in the caster list and in the caster selection, where ntripcfg.txt cannot be written:
// the user is told, and the dialog still closes with the change kept in memory.
TEST(CasterDialogSave, AFailedSaveIsToldAndTheChangeStaysInMemory)
{
    // templateId selects which dialog's OK handler to install; run opens that dialog on the config
    // and directory and returns its result.
    struct Case {
        const char* legend;
        int templateId;
        std::function<int(CasterConfig&, const std::string&)> run;
    };
    const std::vector<Case> cases = {
        {"caster list", 164,
         [](CasterConfig& cfg, const std::string& dir) {
             return cCasterListDialog(&cfg, dir).DoModal();
         }},
        {"caster selection", 163,
         [](CasterConfig& cfg, const std::string& dir) {
             return cCasterDialog(&cfg, dir).DoModal();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        HeadlessBackend backend;
        SetBackend(&backend);
        TempDir dir;
        // Writing ntripcfg.txt fails because this directory does not exist.
        const std::string gone = dir.path() + "/no-such-dir";
        CasterConfig cfg;
        AddServer(cfg, Server("Home", "home.example.org", "2101", "u", "p"));
        cfg.m_HasCurrent = 1;
        cfg.m_ServerIndex = "0";
        backend.OnModal(c.templateId, [](Dialog& d) { d.Click(IDOK); });
        // The answer for the box that tells of the failed save.
        backend.Answer(IDOK);
        // The dialog still closes with IDOK despite the failed save.
        EXPECT_EQ(c.run(cfg, gone), IDOK);
        EXPECT_EQ(backend.BoxTexts(),
                  std::vector<std::string>{"The caster list could not be saved to " + gone +
                                           "/ntripcfg.txt.\r\nYour changes are kept until the "
                                           "program is closed."});
        EXPECT_EQ(cfg.m_ServerCount, 1);
        // The failed save does not create the missing directory.
        EXPECT_FALSE(std::filesystem::exists(gone));
        SetBackend(nullptr);
    }
}
} // namespace

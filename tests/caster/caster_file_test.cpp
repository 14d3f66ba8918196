// ntripcfg.txt: the exact bytes written, the strict reader, and the guards around both.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "config/CasterConfig.h"
#include "caster/CasterFixtures.h"

namespace
{

void ExpectSameConfig(const CasterConfig& a, const CasterConfig& b)
{
    EXPECT_EQ(a.m_ServerIndex.str(), b.m_ServerIndex.str());
    EXPECT_EQ(a.m_Auth.str(), b.m_Auth.str());
    EXPECT_EQ(a.m_AuthUser.str(), b.m_AuthUser.str());
    EXPECT_EQ(a.m_AuthPassword.str(), b.m_AuthPassword.str());
    EXPECT_EQ(a.m_AutoConnection.str(), b.m_AutoConnection.str());
    EXPECT_EQ(a.m_Carrier.str(), b.m_Carrier.str());
    EXPECT_EQ(a.m_CarrierUser.str(), b.m_CarrierUser.str());
    EXPECT_EQ(a.m_CarrierPassword.str(), b.m_CarrierPassword.str());
    EXPECT_EQ(a.m_CarrierApn.str(), b.m_CarrierApn.str());
    EXPECT_EQ(a.m_Mountpoint.str(), b.m_Mountpoint.str());
    EXPECT_EQ(a.m_MountpointAuto.str(), b.m_MountpointAuto.str());
    EXPECT_EQ(a.m_ServerCount, b.m_ServerCount);
    EXPECT_EQ(a.m_HasCurrent, b.m_HasCurrent);
    for (int i = 0; i < kMaxServers; ++i)
        ExpectSameServer(a.m_Servers[size_t(i)], b.m_Servers[size_t(i)],
                         "entry " + std::to_string(i));
}

// A record with every field set: current block, carrier, mountpoint, a caster, an IBSS entry
// and another modem.
CasterConfig FullRecord()
{
    CasterConfig c;
    c.m_HasCurrent = 1;
    c.m_ServerIndex = "1";
    c.m_Auth = "yes";
    c.m_AuthUser = "rover";
    c.m_AuthPassword = "secret";
    c.m_Carrier = "yes";
    c.m_CarrierApn = "internet.telco";
    c.m_CarrierUser = "apnuser";
    c.m_CarrierPassword = "apnpw";
    c.m_AutoConnection = "1";
    c.m_Mountpoint = "VRS3";
    c.m_MountpointAuto = "yes";
    AddServer(c, Server("Base Nord", "caster.example.org", "2101", "u1", "p1", "0", "1"));
    AddServer(c, Server("IBSS east", "acme", "2101", "dev7", "pw7", "0", "3"));
    AddServer(c, Server("Modem B", "10.0.0.7", "5000", "", "", "1", "2"));
    return c;
}

const std::string kFullFile =
    "<config>\r\n"
    "<current>\r\n"
    "<server>1</server>\r\n"
    "<auth value=\"yes\">\r\n"
    "<user>rover</user>\r\n"
    "<password>secret</password>\r\n"
    "</auth>\r\n"
    "<carrier value=\"yes\">\r\n"
    "<apn>internet.telco</apn>\r\n"
    "<user>apnuser</user>\r\n"
    "<password>apnpw</password>\r\n"
    "</carrier>\r\n"
    "<AutoConnection>1</AutoConnection>\r\n"
    "<mountpoint value=\"yes\">VRS3</mountpoint>\r\n"
    "</current>\r\n"
    "<servers>\r\n"
    "<sv num=0>\r\n<name>Base Nord</name>\r\n<ip>caster.example.org</ip>\r\n<port>2101</port>\r\n"
    "<user>u1</user>\r\n<Password>p1</Password>\r\n<Telvarion>0</Telvarion>\r\n<vntrip>1</"
    "vntrip>\r\n"
    "</sv>\r\n"
    "<sv num=1>\r\n<name>IBSS east</name>\r\n<ip>acme</ip>\r\n<port>2101</port>\r\n"
    "<user>dev7</user>\r\n<Password>pw7</Password>\r\n<Telvarion>0</Telvarion>\r\n<vntrip>3</"
    "vntrip>\r\n"
    "</sv>\r\n"
    "<sv num=2>\r\n<name>Modem B</name>\r\n<ip>10.0.0.7</ip>\r\n<port>5000</port>\r\n"
    "<user></user>\r\n<Password></Password>\r\n<Telvarion>1</Telvarion>\r\n<vntrip>2</vntrip>\r\n"
    "</sv>\r\n"
    "</servers>\r\n"
    "</config>\r\n";

std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

std::string Entry(const std::string& number, const std::string& name)
{
    return "<sv num=" + number + ">\r\n<name>" + name + "</name>\r\n</sv>\r\n";
}

std::string ServersFile(const std::string& entries)
{
    return "<config>\r\n<current></current>\r\n<servers>\r\n" + entries +
           "</servers>\r\n</config>\r\n";
}

TEST(CasterFile, EmptyRecordSavesTheFiveLinesAndLoadsBack)
{
    TempDir dir;
    CasterConfig empty;
    ASSERT_TRUE(SaveCasterConfig(empty, dir.path()));
    EXPECT_EQ(dir.Read("ntripcfg.txt"),
              "<config>\r\n<current></current>\r\n<servers>\r\n</servers>\r\n</config>\r\n");

    CasterConfig loaded = FullRecord(); // loading starts from the defaults
    EXPECT_EQ(LoadCasterConfig(loaded, dir.path()), 1);
    ExpectSameConfig(loaded, CasterConfig{});

    // No element is required.
    EXPECT_EQ(ParseCasterConfig(loaded, "<config></config>"), 1);
    ExpectSameConfig(loaded, CasterConfig{});
}

TEST(CasterFile, FullRecordIsWrittenByteForByteAndReadBack)
{
    const CasterConfig full = FullRecord();
    EXPECT_EQ(SerializeCasterConfig(full), kFullFile);

    CasterConfig back;
    EXPECT_EQ(ParseCasterConfig(back, kFullFile), 1);
    ExpectSameConfig(back, full);
}

TEST(CasterFile, SaveLoadRoundTripsAndItsThreeExceptions)
{
    struct Row {
        const char* legend;
        std::function<void(CasterConfig&)> change;   // applied to the saved record
        std::function<void(CasterConfig&)> expected; // how the loaded record differs
    };
    const Row rows[] = {
        {"values with inner, leading and trailing spaces and line breaks come back whole",
         [](CasterConfig& c) {
             c.m_Servers[0].m_Name = " Base  Nord ";
             c.m_AuthUser = "\r\nrover ";
             c.m_Mountpoint = " VRS 3";
         },
         [](CasterConfig&) {}},
        {"no current entry: nothing of the current block is stored",
         [](CasterConfig& c) { c.m_HasCurrent = 0; },
         [](CasterConfig& c) {
             const auto servers = c.m_Servers;
             const int count = c.m_ServerCount;
             c.Reset();
             c.m_Servers = servers;
             c.m_ServerCount = count;
         }},
        {"carrier \"no\": its three values are dropped",
         [](CasterConfig& c) { c.m_Carrier = "no"; },
         [](CasterConfig& c) {
             c.m_CarrierApn.Clear();
             c.m_CarrierUser.Clear();
             c.m_CarrierPassword.Clear();
         }},
        {"carrier empty counts as \"no\"", [](CasterConfig& c) { c.m_Carrier = ""; },
         [](CasterConfig& c) {
             c.m_Carrier = "no";
             c.m_CarrierApn.Clear();
             c.m_CarrierUser.Clear();
             c.m_CarrierPassword.Clear();
         }},
        {"flags are case-sensitive: \"Yes\" is not \"yes\"",
         [](CasterConfig& c) {
             c.m_Auth = "Yes";
             c.m_MountpointAuto = "YES";
         },
         [](CasterConfig& c) {
             c.m_Auth = "no";
             c.m_MountpointAuto = "no";
         }},
        {"empty flags come back as \"no\"",
         [](CasterConfig& c) {
             c.m_Auth = "";
             c.m_MountpointAuto = "";
         },
         [](CasterConfig& c) {
             c.m_Auth = "no";
             c.m_MountpointAuto = "no";
         }},
        {"empty list with a current block",
         [](CasterConfig& c) {
             c.m_ServerCount = 0;
             c.m_Servers.fill(CasterServer{});
         },
         [](CasterConfig&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        CasterConfig saved = FullRecord();
        row.change(saved);
        CasterConfig expected = saved;
        row.expected(expected);
        ASSERT_TRUE(SaveCasterConfig(saved, dir.path()));
        CasterConfig loaded;
        EXPECT_EQ(LoadCasterConfig(loaded, dir.path()), 1);
        ExpectSameConfig(loaded, expected);
        EXPECT_FALSE(dir.Exists("ntripcfg.txt.bad"));
    }
}

TEST(CasterFile, ReaderIsStrictAndKeepsWhatItReadBeforeTheFault)
{
    const std::string utf8Bom = "\xEF\xBB\xBF";
    struct Row {
        const char* legend;
        std::string bytes;
        int result, hasCurrent, count;
    };
    const Row rows[] = {
        {"reference file", kFullFile, 1, 1, 3},
        {"tag in other letter case", Replace(kFullFile, "<config>", "<Config>"), 0, 0, 0},
        {"closing tag in other letter case", Replace(kFullFile, "</Password>", "</password>"), 0, 1,
         0},
        {"lower-case password element in an entry",
         Replace(kFullFile, "<Password>p1", "<password>p1"), 0, 1, 0},
        {"single quotes around an attribute value",
         Replace(kFullFile, "<auth value=\"yes\">", "<auth value='yes'>"), 0, 0, 0},
        {"attribute value other than yes/no",
         Replace(kFullFile, "<mountpoint value=\"yes\">", "<mountpoint value=\"on\">"), 0, 0, 0},
        {"space before the equals sign of the entry number",
         Replace(kFullFile, "<sv num=1>", "<sv num =1>"), 0, 1, 1},
        {"space after the equals sign of the entry number",
         Replace(kFullFile, "<sv num=1>", "<sv num= 1>"), 0, 1, 1},
        {"spaces around the equals sign", Replace(kFullFile, "<sv num=1>", "<sv num = 1>"), 0, 1,
         1},
        {"tab between two elements",
         Replace(kFullFile, "</sv>\r\n<sv num=1>", "</sv>\r\n\t<sv num=1>"), 0, 1, 1},
        {"byte-order mark", utf8Bom + kFullFile, 0, 0, 0},
        {"text between elements", Replace(kFullFile, "</current>\r\n", "</current>\r\nx"), 0, 1, 0},
        {"unknown element in the config", Replace(kFullFile, "<servers>", "<sources>"), 0, 1, 0},
        {"Telvarion element inside the current block is accepted",
         Replace(kFullFile, "</current>", "<Telvarion>1</Telvarion>\r\n</current>"), 1, 1, 3},
        {"spaces and line breaks only between elements",
         Replace(kFullFile, "</auth>\r\n", "</auth>  \r\n\r\n  "), 1, 1, 3},
        {"end of file before </config>", kFullFile.substr(0, kFullFile.size() - 11), 0, 1, 3},
        {"end of file inside an entry: its fields are not counted",
         kFullFile.substr(0, kFullFile.find("<Password>pw7")), 0, 1, 1},
        {"end of file inside the current block", kFullFile.substr(0, kFullFile.find("</current>")),
         0, 0, 0},
        {"anything after </config> is not read", kFullFile + "garbage<", 1, 1, 3},
        {"a value holding \"<\" ends where it stands",
         Replace(kFullFile, "<name>Modem B", "<name>Modem<B"), 0, 1, 2},
        {"empty file", "", 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CasterConfig c;
        EXPECT_EQ(ParseCasterConfig(c, row.bytes), row.result);
        EXPECT_EQ(c.m_HasCurrent, row.hasCurrent);
        EXPECT_EQ(c.m_ServerCount, row.count);
        // Nothing past the counted entries was filled.
        for (int i = c.m_ServerCount; i < kMaxServers; ++i)
            EXPECT_TRUE(c.m_Servers[size_t(i)].m_Name.empty()) << "entry " << i;
    }
}

TEST(CasterFile, ValuesStoredBeforeAFaultStay)
{
    // The auth element fails after the server index was read.
    CasterConfig c;
    EXPECT_EQ(ParseCasterConfig(c, Replace(kFullFile, "<auth value=\"yes\">", "<auth value=yes>")),
              0);
    EXPECT_EQ(c.m_ServerIndex.str(), "1");
    EXPECT_EQ(c.m_HasCurrent, 0);
    EXPECT_EQ(c.m_Auth.str(), "yes"); // still the default
}

TEST(CasterFile, EntryWithoutVersionReadsAsNtrip1)
{
    CasterConfig c;
    ASSERT_EQ(ParseCasterConfig(c, Replace(kFullFile, "<vntrip>3</vntrip>\r\n", "")), 1);
    EXPECT_EQ(c.m_Servers[1].m_Version.str(), "1");
    EXPECT_EQ(c.m_Servers[2].m_Version.str(), "2");
    // An explicit empty version stays empty.
    ASSERT_EQ(ParseCasterConfig(c, Replace(kFullFile, "<vntrip>3</vntrip>", "<vntrip></vntrip>")),
              1);
    EXPECT_EQ(c.m_Servers[1].m_Version.str(), "");
}

TEST(CasterFile, EntryNumbersAreCheckedForFormAndEntriesKeepFileOrder)
{
    struct Row {
        const char* legend;
        std::string number;
        int result;
    };
    const Row rows[] = {
        {"one digit", "0", 1},      {"two digits", "24", 1}, {"leading zero", "07", 1},
        {"25 or more", "99", 1},    {"negative", "-1", 0},   {"not a number", "x", 0},
        {"three digits", "100", 0}, {"no digits", "", 0},    {"digit then letter", "1a", 0},
        {"leading space", " 1", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CasterConfig c;
        EXPECT_EQ(
            ParseCasterConfig(c, ServersFile(Entry("0", "first") + Entry(row.number, "second"))),
            row.result);
        EXPECT_EQ(c.m_ServerCount, row.result ? 2 : 1);
        EXPECT_EQ(c.m_Servers[1].m_Name.str(), row.result ? "second" : "");
    }

    // Out of order, repeated and too large numbers: every entry in file order, none lost, none
    // counted twice, nothing written past the table.
    CasterConfig c;
    ASSERT_EQ(ParseCasterConfig(c, ServersFile(Entry("3", "a") + Entry("1", "b") +
                                               Entry("40", "c") + Entry("3", "d"))),
              1);
    ASSERT_EQ(c.m_ServerCount, 4);
    EXPECT_EQ(c.m_Servers[0].m_Name.str(), "a");
    EXPECT_EQ(c.m_Servers[1].m_Name.str(), "b");
    EXPECT_EQ(c.m_Servers[2].m_Name.str(), "c");
    EXPECT_EQ(c.m_Servers[3].m_Name.str(), "d");
}

TEST(CasterFile, TwoDigitNumbersAndTheFullTable)
{
    CasterConfig full;
    for (int i = 0; i < kMaxServers; ++i)
        AddServer(full, Server("srv" + std::to_string(i), "h", "1", "u", "p"));
    const std::string bytes = SerializeCasterConfig(full);
    EXPECT_NE(bytes.find("<sv num=24>\r\n<name>srv24</name>"), std::string::npos);

    CasterConfig back;
    EXPECT_EQ(ParseCasterConfig(back, bytes), 1);
    ExpectSameConfig(back, full);

    // A 26th entry has no place: the load stops there with the 25 intact.
    const std::string overfull = Replace(bytes, "</servers>", Entry("25", "extra") + "</servers>");
    EXPECT_EQ(ParseCasterConfig(back, overfull), 0);
    EXPECT_EQ(back.m_ServerCount, kMaxServers);
    EXPECT_EQ(back.m_Servers[24].m_Name.str(), "srv24");
}

TEST(CasterFile, OverlongValuesAreCutToTheirStorageOnACharacterBoundary)
{
    const std::string a60(60, 'a');
    std::string e25, euro17; // 50 bytes of two-byte characters, 51 of three-byte ones
    for (int i = 0; i < 25; ++i)
        e25 += "\xC3\xA9";
    for (int i = 0; i < 17; ++i)
        euro17 += "\xE2\x82\xAC";
    struct Row {
        const char* legend;
        std::string value, stored;
    };
    const Row rows[] = {
        {"ASCII", a60, a60.substr(0, 49)},
        {"two-byte characters", e25, e25.substr(0, 48)},
        {"three-byte characters", euro17, euro17.substr(0, 48)},
        {"exactly 49 bytes", a60.substr(0, 49), a60.substr(0, 49)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const std::string file =
            Replace(Replace(Replace(kFullFile, ">Base Nord<", ">" + row.value + "<"), ">rover<",
                            ">" + row.value + "<"),
                    ">internet.telco<", ">" + row.value + "<");
        TempDir dir;
        dir.Write("ntripcfg.txt", file);
        CasterConfig c;
        EXPECT_EQ(LoadCasterConfig(c, dir.path()), 1);
        EXPECT_EQ(c.m_Servers[0].m_Name.str(), row.stored);
        EXPECT_EQ(c.m_AuthUser.str(), row.stored);
        EXPECT_EQ(c.m_CarrierApn.str(), row.stored);
        EXPECT_EQ(c.m_Servers[1].m_Name.str(), "IBSS east"); // reading went on after the cut
        // What the record could not hold is kept beside the file.
        EXPECT_EQ(dir.Exists("ntripcfg.txt.bad"), row.value != row.stored);
        if (row.value != row.stored) {
            EXPECT_EQ(dir.Read("ntripcfg.txt.bad"), file);
        }
    }
}

TEST(CasterFile, CurrentServerNeverPointsPastTheList)
{
    struct Row {
        const char* legend;
        int hasCurrent, count;
        const char* index;
        int expected;
    };
    const Row rows[] = {
        {"inside the list", 1, 3, "2", 2},           {"empty index reads as 0", 1, 3, "", 0},
        {"equal to the count", 1, 3, "3", -1},       {"beyond the table", 1, 3, "99", -1},
        {"huge number", 1, 3, "99999999999999", -1}, {"negative", 1, 3, "-1", -1},
        {"no current entry chosen", 0, 3, "1", -1},  {"empty list", 1, 0, "0", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        CasterConfig c;
        for (int i = 0; i < row.count; ++i)
            AddServer(c, Server("s" + std::to_string(i), "h", "1", "u", "p"));
        c.m_HasCurrent = row.hasCurrent;
        c.m_ServerIndex = row.index;
        EXPECT_EQ(CurrentServerIndex(c), row.expected);
        EXPECT_EQ(CurrentServer(c),
                  row.expected < 0 ? nullptr : &c.m_Servers[size_t(row.expected)]);
    }
}

TEST(CasterFile, LoadedIndexBeyondTheListKeepsTheCurrentBlock)
{
    // The carrier values live in the current block: clearing m_HasCurrent would lose them.
    TempDir dir;
    const std::string file = Replace(kFullFile, "<server>1</server>", "<server>7</server>");
    dir.Write("ntripcfg.txt", file);
    CasterConfig c;
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 1);
    EXPECT_EQ(c.m_HasCurrent, 1);
    EXPECT_EQ(CurrentServer(c), nullptr);
    ASSERT_TRUE(SaveCasterConfig(c, dir.path()));
    EXPECT_EQ(dir.Read("ntripcfg.txt"), file);
}

TEST(CasterFile, ChooseServerCopiesTheEntryAndIgnoresIndicesOutsideTheList)
{
    CasterConfig c = FullRecord();
    ChooseServer(c, 0);
    EXPECT_EQ(c.m_ServerIndex.str(), "0");
    EXPECT_EQ(c.m_AuthUser.str(), "u1");
    EXPECT_EQ(c.m_AuthPassword.str(), "p1");
    for (int bad : {-1, 3, 25, 1000}) {
        ChooseServer(c, bad);
        EXPECT_EQ(c.m_ServerIndex.str(), "0") << bad;
        EXPECT_EQ(c.m_AuthUser.str(), "u1") << bad;
    }
}

TEST(CasterFile, MissingFileIsCreatedEmptyAndTheRecordHasItsDefaults)
{
    TempDir dir;
    CasterConfig c = FullRecord();
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 0);
    ExpectSameConfig(c, CasterConfig{});
    ASSERT_TRUE(dir.Exists("ntripcfg.txt"));
    EXPECT_EQ(dir.Read("ntripcfg.txt"), "");

    // The empty file now fails to load, and there is nothing to keep a copy of.
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 0);
    EXPECT_FALSE(dir.Exists("ntripcfg.txt.bad"));
}

TEST(CasterFile, AFileThatFailsToLoadIsKeptBeforeTheNextSaveReplacesIt)
{
    TempDir dir;
    const std::string damaged = Replace(kFullFile, "<sv num=1>", "<sv num = 1>");
    dir.Write("ntripcfg.txt", damaged);
    CasterConfig c;
    EXPECT_EQ(LoadCasterConfig(c, dir.path()), 0);
    EXPECT_EQ(c.m_ServerCount, 1);
    ASSERT_TRUE(SaveCasterConfig(c, dir.path()));
    EXPECT_EQ(dir.Read("ntripcfg.txt.bad"), damaged);
    EXPECT_EQ(dir.Read("ntripcfg.txt"), SerializeCasterConfig(c));

    // A value holding "<" is written as it is and stops the next load there.
    c.m_Servers[0].m_Name = "a<b";
    ASSERT_TRUE(SaveCasterConfig(c, dir.path()));
    EXPECT_NE(dir.Read("ntripcfg.txt").find("<name>a<b</name>"), std::string::npos);
    CasterConfig again;
    EXPECT_EQ(LoadCasterConfig(again, dir.path()), 0);
    EXPECT_EQ(again.m_ServerCount, 0);
}

TEST(CasterFile, SaveLeavesOnlyTheFileAndFailsWhereItCannotWrite)
{
    TempDir dir;
    ASSERT_TRUE(SaveCasterConfig(FullRecord(), dir.path()));
    ASSERT_TRUE(SaveCasterConfig(FullRecord(), dir.path()));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ntripcfg.txt"});
    EXPECT_EQ(dir.Read("ntripcfg.txt"), kFullFile);

    EXPECT_FALSE(SaveCasterConfig(FullRecord(), dir.File("no-such-dir")));
}

} // namespace

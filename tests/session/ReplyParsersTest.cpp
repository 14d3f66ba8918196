/*
 * Unit tests for the four reply parsers, run on fresh DeviceSession records with no modem or
 * worker. Each table case first fills the record through Mark, then checks the return value (1
 * accepted, 0 refused) and the fields. A refused reply must leave every marker in place, and an
 * accepted one overwrites only the fields its form carries. Further tests check that overlong
 * fields are cut to each field's storage and that a cut never splits a multibyte UTF-8 sequence.
 */
#include <gtest/gtest.h>

#include <string>

#include "session/DeviceSession.h"
#include "session/ReplyParsers.h"

namespace {

// A record whose fields all hold a marker, so a refused reply can be seen to change nothing.
void Mark(DeviceSession& s)
{
    // -1 is a mode no accepted case produces, so a refused configuration reply shows as mode -1.
    s.m_Mode = -1;
    // Each braced list needs pointers of one type, so the fields in one loop share a storage type.
    for (auto* f : {&s.m_SerialNumber, &s.m_FirmwareVersion})
        *f = "old";
    for (auto* f : {&s.m_Imei, &s.m_GpsMode, &s.m_GpsLatitude, &s.m_GpsLongitude, &s.m_GpsSource})
        *f = "old";
    s.m_ApnName = "old";
    for (auto* f : {&s.m_ApnUser, &s.m_ApnPassword, &s.m_SrvPort, &s.m_SrvMountpoint, &s.m_SrvUser,
                    &s.m_SrvPassword})
        *f = "old";
    s.m_SrvAddress = "old";
    s.m_GpsPort = "old";
    s.m_SrvIsDevice = "old";
    // The marker has one character because the relay parser keeps a one-character flag.
    s.m_RelayEnabled = "o";
}

// mode is the m_Mode expected, -1 meaning left at Mark's marker; the six strings are the fields
// that follow the role word.
struct CfgCase {
    const char* legend;
    std::string text;
    int result, mode;
    const char *serial, *firmware, *imei, *apn, *user, *password;
};

TEST(ParseCfgReply, FieldsModeAndRefusals)
{
    // Only the exact upper-case word CLIENT gives mode 2; any other first field gives 1, including
    // an empty one or lower-case client. A reply needs seven comma-separated fields before its
    // line end. Further fields are ignored, and a reply with no line end is still accepted.
    const CfgCase cases[] = {
        {"seven fields, client", "CLIENT,TV1,3.0.1,3569,inet,u,p\r\n", 1, 2, "TV1", "3.0.1", "3569",
         "inet", "u", "p"},
        {"server word", "SERVER,TV1,2.9,3569,inet,u,p\r\n", 1, 1, "TV1", "2.9", "3569", "inet", "u",
         "p"},
        {"base word", "BASE,TV1,2.9,3569,inet,u,p\r\n", 1, 1, "TV1", "2.9", "3569", "inet", "u",
         "p"},
        {"lower-case client is not CLIENT", "client,a,b,c,d,e,f\r\n", 1, 1, "a", "b", "c", "d", "e",
         "f"},
        {"six fields refused", "CLIENT,TV1,3.0.1,3569,inet,u\r\n", 0, -1, "old", "old", "old",
         "old", "old", "old"},
        {"three characters refused", ",,,", 0, -1, "old", "old", "old", "old", "old", "old"},
        {"empty fields count", ",,,,,,\r\n", 1, 1, "", "", "", "", "", ""},
        {"line end stops the split", "CLIENT,a,b\r\nc,d,e,f,g\r\n", 0, -1, "old", "old", "old",
         "old", "old", "old"},
        {"extra fields ignored", "CLIENT,a,b,c,d,e,f,g,h,i,j,k,l\r\n", 1, 2, "a", "b", "c", "d",
         "e", "f"},
        {"no line end at all", "CLIENT,a,b,c,d,e,f", 1, 2, "a", "b", "c", "d", "e", "f"},
    };
    for (const CfgCase& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceSession s;
        Mark(s);
        EXPECT_EQ(ParseCfgReply(c.text, s), c.result);
        EXPECT_EQ(s.m_Mode.load(), c.mode);
        EXPECT_EQ(s.m_SerialNumber.str(), c.serial);
        EXPECT_EQ(s.m_FirmwareVersion.str(), c.firmware);
        EXPECT_EQ(s.m_Imei.str(), c.imei);
        EXPECT_EQ(s.m_ApnName.str(), c.apn);
        EXPECT_EQ(s.m_ApnUser.str(), c.user);
        EXPECT_EQ(s.m_ApnPassword.str(), c.password);
    }
}

// With 300 characters in every field, the lengths show each field's limit: 19 for serial number
// and firmware, 24 for the IMEI, and 49 for the APN user and password.
TEST(ParseCfgReply, OverlongFieldsAreCutToTheirStorage)
{
    const std::string f(300, 'X');
    DeviceSession s;
    ASSERT_EQ(
        ParseCfgReply("CLIENT," + f + "," + f + "," + f + "," + f + "," + f + "," + f + "\r\n", s),
        1);
    EXPECT_EQ(s.m_SerialNumber.size(), 19u);
    EXPECT_EQ(s.m_FirmwareVersion.size(), 19u);
    EXPECT_EQ(s.m_Imei.size(), 24u);
    EXPECT_EQ(s.m_ApnName.size(), 99u); // a field keeps 99 characters at most
    EXPECT_EQ(s.m_ApnUser.size(), 49u);
    EXPECT_EQ(s.m_ApnPassword.size(), 49u);
}

// A cut at 19 bytes would keep only the first byte of the two-byte sequence, so the parser drops
// the sequence whole and keeps 18 bytes.
TEST(ParseCfgReply, CutNeverSplitsAUtf8Character)
{
    DeviceSession s;
    // 18 ASCII bytes then a two-byte character: the 19-byte serial number cannot hold it whole.
    ASSERT_EQ(ParseCfgReply("CLIENT,ABCDEFGHIJKLMNOPQR\xC3\xA9,f,i,a,u,p\r\n", s), 1);
    EXPECT_EQ(s.m_SerialNumber.str(), "ABCDEFGHIJKLMNOPQR");
}

struct GgaCase {
    const char* legend;
    std::string text;
    int result;
    const char *mode, *lat, *lon, *source, *port;
};

// With AUTO the source and port are filled and the coordinates are left alone; with MANUAL
// latitude and longitude are filled and source and port are left alone. Three fields are needed.
// The port is cut to four characters, and separators after the third field are dropped inside it,
// so "C,D" becomes "CD".
TEST(ParseGgaReply, ManualAndAutomaticForms)
{
    const GgaCase cases[] = {
        {"automatic", "AUTO,TRIMBLE,COM1\r\n", 1, "AUTO", "old", "old", "TRIMBLE", "COM1"},
        {"manual keeps the source", "MANUAL,41.387400,2.168600\r\n", 1, "MANUAL", "41.387400",
         "2.168600", "old", "old"},
        {"two fields refused", "AUTO,TRIMBLE\r\n", 0, "old", "old", "old", "old", "old"},
        {"short refused", "A,B", 0, "old", "old", "old", "old", "old"},
        {"port cut to four characters", "AUTO,QB-318,COM12345\r\n", 1, "AUTO", "old", "old",
         "QB-318", "COM1"},
        {"separators past the last slot stay in it", "AUTO,TOPCON,C,D\r\n", 1, "AUTO", "old", "old",
         "TOPCON", "CD"},
    };
    for (const GgaCase& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceSession s;
        Mark(s);
        EXPECT_EQ(ParseGgaReply(c.text, s), c.result);
        EXPECT_EQ(s.m_GpsMode.str(), c.mode);
        EXPECT_EQ(s.m_GpsLatitude.str(), c.lat);
        EXPECT_EQ(s.m_GpsLongitude.str(), c.lon);
        EXPECT_EQ(s.m_GpsSource.str(), c.source);
        EXPECT_EQ(s.m_GpsPort.str(), c.port);
    }
}

// Three fields are needed. The flag is cut to one character, so "12" keeps "1", and a refused
// reply leaves the marker "o".
TEST(ParseBrdReply, RelayFlagIsOneCharacter)
{
    const struct {
        const char* legend;
        std::string text;
        int result;
        const char* relay;
    } cases[] = {
        {"on", "1,kvx.example,2102\r\n", 1, "1"},
        {"off", "0,kvx.example,2102\r\n", 1, "0"},
        {"long flag cut", "12,h,p\r\n", 1, "1"},
        {"two fields refused", "1,kvx.example\r\n", 0, "o"},
        {"empty refused", "", 0, "o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceSession s;
        Mark(s);
        EXPECT_EQ(ParseBrdReply(c.text, s), c.result);
        EXPECT_EQ(s.m_RelayEnabled.str(), c.relay);
    }
}

// Commas and colons both split fields. Five fields fill address, port, mountpoint, user and
// password, with is-device "0". Four fields mark another modem, with is-device "1" and user and
// password set to "null". Three fields leave the credentials empty, and two are refused.
TEST(ParseAddrReply, CasterOrAnotherModemByFieldCount)
{
    const struct {
        const char* legend;
        std::string text;
        int result;
        const char *address, *port, *mount, *user, *password, *isDevice;
    } cases[] = {
        {"five fields: caster with credentials", "caster.ex,2101,MP1,bob,pw\r\n", 1, "caster.ex",
         "2101", "MP1", "bob", "pw", "0"},
        {"colons separate too", "caster.ex:2101,MP1:bob:pw\r\n", 1, "caster.ex", "2101", "MP1",
         "bob", "pw", "0"},
        {"four fields: another modem", "10.0.0.2,5000,x,y\r\n", 1, "10.0.0.2", "5000", "x", "null",
         "null", "1"},
        {"three fields: caster without credentials", "caster.ex,2101,MP1\r\n", 1, "caster.ex",
         "2101", "MP1", "", "", "0"},
        {"two fields refused", "caster.ex,2101\r\n", 0, "old", "old", "old", "old", "old", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        DeviceSession s;
        Mark(s);
        EXPECT_EQ(ParseAddrReply(c.text, s), c.result);
        EXPECT_EQ(s.m_SrvAddress.str(), c.address);
        EXPECT_EQ(s.m_SrvPort.str(), c.port);
        EXPECT_EQ(s.m_SrvMountpoint.str(), c.mount);
        EXPECT_EQ(s.m_SrvUser.str(), c.user);
        EXPECT_EQ(s.m_SrvPassword.str(), c.password);
        EXPECT_EQ(s.m_SrvIsDevice.str(), c.isDevice);
    }
}

} // namespace

// The exact bytes of the lines that carry values.
#include <gtest/gtest.h>

#include "link/Commands.h"

namespace
{

// Checks the exact text of the lines that the Cmd functions build. Each case pairs a legend, a
// line built by a Cmd function and the expected string, and CheckLines compares them under a
// scoped trace so that a mismatch names its case. The cases cover the list and connect lines by
// protocol and authentication, the settings lines, the relay line and the update parameter line.
// They also show how unusual input comes out: an unknown or empty protocol, empty values, and
// separators inside values, which pass through unchanged.
struct LineCase {
    const char* legend;
    std::string line;
    std::string expected;
};

// Uses EXPECT rather than ASSERT, so every case runs and each mismatch is reported with its
// legend.
void CheckLines(const std::vector<LineCase>& cases)
{
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(c.line, c.expected);
    }
}

// Protocols "1" and "2" put their digit and a comma before the address; any other value, including
// an empty one, adds no prefix. The protocol is read as a leading decimal number, so "2x" counts
// as 2 and " 1" as 1. Protocol "3" turns the host into the organization plus a fixed domain, is
// sent as protocol 2, and appends user.organization:password after a blank.
TEST(Commands, ListLineByProtocol)
{
    CheckLines({
        {"NTRIP 1.0: address, colon, the four digits, CR LF", Cmd::ListLine("1", "host", "2101"),
         "#LIST 1,host:2101\r\n"},
        {"NTRIP 2.0", Cmd::ListLine("2", "caster.example.net", "2102"),
         "#LIST 2,caster.example.net:2102\r\n"},
        {"unknown protocol: no digit", Cmd::ListLine("5", "host", "2101"), "#LIST host:2101\r\n"},
        {"empty protocol reads as 0", Cmd::ListLine("", "host", "2101"), "#LIST host:2101\r\n"},
        {"protocol read as a decimal number ('2x')", Cmd::ListLine("2x", "h", "1"),
         "#LIST 2,h:1\r\n"},
        {"protocol read as a decimal number (' 1')", Cmd::ListLine(" 1", "h", "1"),
         "#LIST 1,h:1\r\n"},
        {"user and password play no part outside IBSS", Cmd::ListLine("1", "h", "1", "u", "p"),
         "#LIST 1,h:1\r\n"},
        {"IBSS: organization.domain, user.organization:password",
         Cmd::ListLine("3", "acme", "2101", "dev7", "pw"),
         "#LIST 2,acme.ibss.trimbleos.com:2101 dev7.acme:pw\r\n"},
        {"values sent unchanged, even with separators in them",
         Cmd::ListLine("1", "a b,c:d", "21 01"), "#LIST 1,a b,c:d:21 01\r\n"},
    });
}

// With authentication, " user:password" follows the mountpoint. Protocol "3" adds its credentials
// even when the flag is false, and empty credentials still leave " :".
TEST(Commands, ConnectLineByProtocolAndAuthentication)
{
    CheckLines({
        {"1, no auth: no blank after the mountpoint",
         Cmd::ConnectLine("1", false, "h", "2101", "MP", "u", "p"), "#CONNECT 1,h:2101/MP\r\n"},
        {"2, no auth", Cmd::ConnectLine("2", false, "h", "2101", "MP", "u", "p"),
         "#CONNECT 2,h:2101/MP\r\n"},
        {"other, no auth", Cmd::ConnectLine("0", false, "h", "2101", "MP", "u", "p"),
         "#CONNECT h:2101/MP\r\n"},
        {"1, auth", Cmd::ConnectLine("1", true, "h", "2101", "MP", "u", "p"),
         "#CONNECT 1,h:2101/MP u:p\r\n"},
        {"2, auth", Cmd::ConnectLine("2", true, "h", "2101", "MP", "u", "p"),
         "#CONNECT 2,h:2101/MP u:p\r\n"},
        {"other, auth", Cmd::ConnectLine("9", true, "h", "2101", "MP", "u", "p"),
         "#CONNECT h:2101/MP u:p\r\n"},
        {"IBSS with auth", Cmd::ConnectLine("3", true, "acme", "2101", "MP", "dev7", "pw"),
         "#CONNECT 2,acme.ibss.trimbleos.com:2101/MP dev7.acme:pw\r\n"},
        {"IBSS always carries credentials",
         Cmd::ConnectLine("3", false, "acme", "2101", "MP", "dev7", "pw"),
         "#CONNECT 2,acme.ibss.trimbleos.com:2101/MP dev7.acme:pw\r\n"},
        {"empty credentials still leave the blank and colon",
         Cmd::ConnectLine("1", true, "h", "1", "M", "", ""), "#CONNECT 1,h:1/M :\r\n"},
        {"another modem", Cmd::Connect2Line("10.0.0.5", "5000"), "#CONNECT2 10.0.0.5:5000\r\n"},
    });
}

// ComSpeedLine maps indexes 0 to 4 onto 9600, 19200, 38400, 57600 and 115200, and any other index
// gives 38400. SetGgaManual prints six decimals, so -33.8688197 rounds to -33.868820.
TEST(Commands, SettingLines)
{
    CheckLines({
        {"Trimble receiver port", Cmd::SetGgaTrimble(3), "#SETGGA,AUTO,TRIMBLE,COM3\r\n"},
        {"manual position, six decimals", Cmd::SetGgaManual(41.5, 2.25),
         "#SETGGA,MANUAL,41.500000,2.250000\r\n"},
        {"manual position, south and west", Cmd::SetGgaManual(-33.8688197, -151.2093),
         "#SETGGA,MANUAL,-33.868820,-151.209300\r\n"},
        {"line speed 0", Cmd::ComSpeedLine(0), "#COM 9600\r\n"},
        {"line speed 1", Cmd::ComSpeedLine(1), "#COM 19200\r\n"},
        {"line speed 2", Cmd::ComSpeedLine(2), "#COM 38400\r\n"},
        {"line speed 3", Cmd::ComSpeedLine(3), "#COM 57600\r\n"},
        {"line speed 4", Cmd::ComSpeedLine(4), "#COM 115200\r\n"},
        {"index outside the table is 38400, as the port", Cmd::ComSpeedLine(7), "#COM 38400\r\n"},
        {"serial number", Cmd::SerieLine("TV0001234"), "#SERIE TV0001234\r\n"},
        {"APN with a comma goes unchanged", Cmd::ApnLine("internet,fast"), "APN internet,fast\r\n"},
        {"empty user", Cmd::UserLine(""), "USER \r\n"},
        {"password", Cmd::PasswordLine("s3cret pw"), "PASSWORD s3cret pw\r\n"},
    });
}

// The flag changes only the first field; the host, port and password stay the same in both lines.
TEST(Commands, RelayLineCarriesTheServiceConstants)
{
    CheckLines({
        {"relay on", Cmd::SetBrdLine(true), "#SETBRD,1,kvxconnect.zantor.com,2102,lcdfbsfezh8yg\r\n"},
        {"relay off keeps host and password", Cmd::SetBrdLine(false),
         "#SETBRD,0,kvxconnect.zantor.com,2102,lcdfbsfezh8yg\r\n"},
    });
}

// Empty fields are left as nothing between commas, never as empty quotes, so an empty user and
// password give ",,," after the APN while the line still has eleven parameters.
TEST(Commands, OtapParameterLineHasElevenParameters)
{
    CheckLines({
        {"all values", Cmd::OtapParamsLine("internet", "usr", "pwd"),
         "AT^SJOTAP=\"k3vd\",\"http://otap.zantor.com/telvarion/TelvarionApp.jad\",\"a:\",,,"
         "\"gprs\",\"internet\",\"usr\",\"pwd\",,\r\n"},
        {"empty user and password are nothing between commas",
         Cmd::OtapParamsLine("internet", "", ""),
         "AT^SJOTAP=\"k3vd\",\"http://otap.zantor.com/telvarion/TelvarionApp.jad\",\"a:\",,,"
         "\"gprs\",\"internet\",,,,\r\n"},
    });
}

} // namespace

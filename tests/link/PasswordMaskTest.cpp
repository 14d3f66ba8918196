// Passwords in the lines the program sends and receives never leave the process in its debug log: the
// command shapes here are the builders' own, as SendLine logs them.
#include <gtest/gtest.h>

#include <string>

#include "link/Commands.h"
#include "platform/DebugOut.h"

namespace
{

// logged goes through DebugOut::Masked and must come out as expected. A non-empty secret must
// appear in logged but nowhere in the result.
struct MaskRow {
    const char* legend;
    std::string logged;   // the debug text as written to the ring
    std::string expected; // as it may leave the process
    std::string secret;   // nowhere in the masked text ("" when the line has none)
};

// Prefix for a command line the modem accepted; a refused one is built with "ERROR CMD: " in its
// own row.
std::string Ok(const std::string& line)
{
    return "OK CMD: " + line;
}

// The rows show where a mask starts, and that it runs to the line end, or to the text's end when
// there is none. In a connect or list line it starts after the user's colon, so a space inside the
// address starts it early at "my caster:". In a "#GETCFG" reply it starts after the seventh comma.
// In an "ADDRSERVER" reply it starts after the fourth comma, or after the colon in the fourth
// field. In the engine parameters both the field after '=' and everything after the eighth comma
// are masked, which is why a comma in the APN swallows the user name.
TEST(PasswordMask, EveryLineThatCarriesAPasswordIsMaskedAndNoOtherChanges)
{
    using namespace Cmd;
    // In the IBSS rows, version "3" is logged as "2" with the user joined to the address, and
    // carries a password even with the credentials flag false.
    const MaskRow rows[] = {
        {"NTRIP 1 connect with credentials",
         Ok(ConnectLine("1", true, "caster.example.org", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:****\r\n", "s3cret"},
        {"NTRIP 2 connect with credentials",
         Ok(ConnectLine("2", true, "caster.example.org", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT 2,caster.example.org:2101/VRS3 rover:****\r\n", "s3cret"},
        {"connect without a version digit, with credentials",
         Ok(ConnectLine("", true, "caster.example.org", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT caster.example.org:2101/VRS3 rover:****\r\n", "s3cret"},
        {"a connect the modem refused is logged the same way",
         "ERROR CMD: " +
             ConnectLine("1", true, "caster.example.org", "2101", "VRS3", "rover", "s3cret"),
         "ERROR CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:****\r\n", "s3cret"},
        {"NTRIP 1 connect without credentials is left alone",
         Ok(ConnectLine("1", false, "caster.example.org", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3\r\n", ""},
        {"NTRIP 2 connect without credentials is left alone",
         Ok(ConnectLine("2", false, "caster.example.org", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT 2,caster.example.org:2101/VRS3\r\n", ""},
        {"an empty password still shows as masked",
         Ok(ConnectLine("1", true, "caster.example.org", "2101", "VRS3", "rover", "")),
         "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:****\r\n", ""},
        {"a password holding spaces and colons goes whole",
         Ok(ConnectLine("1", true, "caster.example.org", "2101", "VRS3", "rover", "a b:c d")),
         "OK CMD: #CONNECT 1,caster.example.org:2101/VRS3 rover:****\r\n", "b:c d"},
        {"an address holding a space masks more, never less",
         Ok(ConnectLine("1", true, "my caster", "2101", "VRS3", "rover", "s3cret")),
         "OK CMD: #CONNECT 1,my caster:****\r\n", "s3cret"},
        {"IBSS connect", Ok(ConnectLine("3", false, "acme", "2101", "VRS3", "dev7", "pw7x")),
         "OK CMD: #CONNECT 2,acme.ibss.trimbleos.com:2101/VRS3 dev7.acme:****\r\n", "pw7x"},
        {"IBSS list", Ok(ListLine("3", "acme", "2101", "dev7", "pw7x")),
         "OK CMD: #LIST 2,acme.ibss.trimbleos.com:2101 dev7.acme:****\r\n", "pw7x"},
        {"NTRIP 1 list carries no password", Ok(ListLine("1", "caster.example.org", "2101")),
         "OK CMD: #LIST 1,caster.example.org:2101\r\n", ""},
        {"another modem", Ok(Connect2Line("10.0.0.7", "5000")),
         "OK CMD: #CONNECT2 10.0.0.7:5000\r\n", ""},
        {"APN password", Ok(PasswordLine("apn-pw")), "OK CMD: PASSWORD ****\r\n", "apn-pw"},
        {"APN name and user stay", Ok(ApnLine("internet.telco")) + Ok(UserLine("apnuser")),
         "OK CMD: APN internet.telco\r\nOK CMD: USER apnuser\r\n", ""},
        {"relay upload password", Ok(SetBrdLine(true)),
         "OK CMD: #SETBRD,1,kvxconnect.zantor.com,2102,****\r\n", RelayUploadPassword()},
        {"engine parameters: the update's and the APN's passwords",
         Ok(OtapParamsLine("internet.telco", "apnuser", "apn-pw")),
         "OK CMD: AT^SJOTAP=****,\"http://otap.zantor.com/telvarion/TelvarionApp.jad\",\"a:\",,,"
         "\"gprs\",\"internet.telco\",\"apnuser\",****\r\n",
         "apn-pw"},
        {"engine parameters with commas in the APN mask more, never less",
         Ok(OtapParamsLine("a,b", "apnuser", "apn-pw")),
         "OK CMD: AT^SJOTAP=****,\"http://otap.zantor.com/telvarion/TelvarionApp.jad\",\"a:\",,,"
         "\"gprs\",\"a,b\",****\r\n",
         "apn-pw"},
        {"configuration reply: the APN password", "RX: #GETCFG,CLIENT,TV1,3.1,35693,inet,usr,apn-pw\r\n",
         "RX: #GETCFG,CLIENT,TV1,3.1,35693,inet,usr,****\r\n", "apn-pw"},
        {"configuration reply with commas in the APN masks more, never less",
         "RX: #GETCFG,CLIENT,TV1,3.1,35693,a,b,usr,apn-pw\r\n",
         "RX: #GETCFG,CLIENT,TV1,3.1,35693,a,b,****\r\n", "apn-pw"},
        {"configuration reply cut short has nothing to mask", "RX: #GETCFG,CLIENT,TV1\r\n",
         "RX: #GETCFG,CLIENT,TV1\r\n", ""},
        {"caster reply: the caster password",
         "RX: ADDRSERVER,caster.example.org:2101,VRS3,rover,cast-pw\r\n",
         "RX: ADDRSERVER,caster.example.org:2101,VRS3,rover,****\r\n", "cast-pw"},
        {"caster reply with user:password", "RX: ADDRSERVER,c.org:2101,VRS3,rover:cast-pw\r\n",
         "RX: ADDRSERVER,c.org:2101,VRS3,rover:****\r\n", "cast-pw"},
        {"another modem: four fields, nothing to mask", "RX: ADDRSERVER,10.0.0.7:5000,null,null\r\n",
         "RX: ADDRSERVER,10.0.0.7:5000,null,null\r\n", ""},
        {"a line of the session's own", "m_Reading=TRUE\r\n", "m_Reading=TRUE\r\n", ""},
        {"a text with no line end", Ok("PASSWORD x"), "OK CMD: PASSWORD ****", ""},
    };
    // A row with an empty secret only compares the whole masked text.
    for (const MaskRow& row : rows) {
        SCOPED_TRACE(row.legend);
        const std::string masked = DebugOut::Masked(row.logged);
        EXPECT_EQ(masked, row.expected);
        if (!row.secret.empty()) {
            // Guards the row itself: a secret missing from the logged text would let the next
            // check pass without masking anything.
            EXPECT_NE(row.logged.find(row.secret), std::string::npos) << "the row shows nothing";
            EXPECT_EQ(masked.find(row.secret), std::string::npos);
        }
    }
    // The engine line built with every APN field empty must still not show kOtapPassword, which no
    // row names as its secret.
    EXPECT_EQ(DebugOut::Masked(Ok(OtapParamsLine("", "", ""))).find(kOtapPassword),
              std::string::npos);
}

} // namespace

// Every line the program sends gets the answer it waits for, in a form its token rule finds.
#include <gtest/gtest.h>

#include <functional>

#include "SimHarness.h"
#include "sim/SimTables.h"
#include "sim/SimText.h"

namespace {

// An OTAP parameter line of eleven comma-separated fields, several of them empty. The engine rows
// send it before starting the installation.
const char* const kOtapParams =
    "AT^SJOTAP=\"k3vd\",\"http://ota.example/telvarion.jad\",\"a:\",,,\"gprs\",\"internet.telv\",\"bob\",\"pw\",,\r\n";

// Builds two casters that share one three-record synthetic table. The second host is the one the
// IBSS rows address, and the port is left at SimCaster's default.
ModemState WithCasters()
{
    ModemState s;
    SimCaster c;
    c.host = "caster.example.com";
    c.sourceTable = SimTables::Synthetic(3);
    s.casters.push_back(c);
    // push_back stored a copy, so changing host and pushing again adds a second caster with the
    // same table instead of renaming the first.
    c.host = "acme.ibss.example";
    s.casters.push_back(c);
    return s;
}

// The program's rule applied token after token, each search going on where the last ended.
bool ProgramFindsInOrder(std::string_view stream, const std::vector<std::string>& tokens)
{
    // p counts the characters of t matched so far. On a mismatch it drops to 0 without trying the
    // current character again as a new start. Example: in "<<OK" the second '<' resets p to 0, so
    // "<OK" is never found, which is why a doubled first character hides a token from the program.
    for (const std::string& t : tokens) {
        size_t p = 0, i = 0;
        for (; i < stream.size() && p < t.size(); ++i) p = stream[i] == t[p] ? p + 1 : 0;
        // If one token is missing the whole check fails, and an empty token list always passes.
        if (p < t.size()) return false;
        // Removing everything up to the end of the match makes the next token start its search
        // after this one, so the tokens must appear in order and must not overlap.
        stream.remove_prefix(i);
    }
    return true;
}

// Describes one line under test: a legend for failure traces, lines sent first whose replies are
// ignored, the line itself, and the tokens the program waits for.
struct Row {
    const char* legend;
    std::vector<std::string> before; // sent first, answers dropped
    std::string line;
    std::vector<std::string> tokens; // awaited, in this order
};

// The table is a function-local static, built on the first call and shared by every test that
// reads it.
const std::vector<Row>& Rows()
{
    // Rows are grouped by dialect. Application lines start with '#' or are the DEVICE? probe,
    // console lines are plain words, and engine rows first send #EXIT0 and, for later OTAP steps,
    // the earlier OTAP lines as well.
    static const std::vector<Row> rows = {
        // application dialect
        {"probe", {}, "\r\nDEVICE?\r\n", {"TELVARION"}},
        {"configuration", {}, "#GETCFG?\r\n", {"#GETCFG,", "<OK\r\n"}},
        {"position", {}, "#GETGGA?\r\n", {"#GETGGA,", "<OK\r\n"}},
        {"relay", {}, "#GETBRD?\r\n", {"#GETBRD,", "<OK\r\n"}},
        {"auto query", {}, "#AUTO?\r\n", {"OFF"}},
        {"link query", {}, "#STCONNECT\r\n", {"OFF"}},
        {"apn poll", {}, "#APN\r\n", {"+APN:", "<OK\r\n"}},
        {"signal poll", {}, "#SIGNALONCE\r\n", {"+SIGNAL:", "<OK\r\n"}},
        {"auto on", {}, "#AUTO ON\r\n", {"<OK\r\n"}},
        {"auto off", {}, "#AUTO OFF\r\n", {"<OK\r\n"}},
        {"maker's receiver", {}, "#SETGGA,AUTO,QB-318,COM0\r\n", {"<OK\r\n"}},
        {"trimble port 1", {}, "#SETGGA,AUTO,TRIMBLE,COM1\r\n", {"<OK\r\n"}},
        {"trimble port 2", {}, "#SETGGA,AUTO,TRIMBLE,COM2\r\n", {"<OK\r\n"}},
        {"trimble port 3", {}, "#SETGGA,AUTO,TRIMBLE,COM3\r\n", {"<OK\r\n"}},
        {"topcon", {}, "#SETGGA,AUTO,TOPCON,COM4\r\n", {"<OK\r\n"}},
        {"wavecom", {}, "#SETGGA,AUTO,WAVECOM,COM0\r\n", {"<OK\r\n"}},
        {"unknown receiver", {}, "#SETGGA,AUTO,UNKNOWN,COM0\r\n", {"<OK\r\n"}},
        {"manual position", {}, "#SETGGA,MANUAL,41.500000,2.250000\r\n", {"<OK\r\n"}},
        {"manual, negative", {}, "#SETGGA,MANUAL,-33.868800,-151.209300\r\n", {"<OK\r\n"}},
        {"speed 9600", {}, "#COM 9600\r\n", {"<OK\r\n"}},
        {"speed 19200", {}, "#COM 19200\r\n", {"<OK\r\n"}},
        {"speed 38400", {}, "#COM 38400\r\n", {"<OK\r\n"}},
        {"speed 57600", {}, "#COM 57600\r\n", {"<OK\r\n"}},
        {"speed 115200", {}, "#COM 115200\r\n", {"<OK\r\n"}},
        {"relay on", {}, "#SETBRD,1,relay.kvx.example,2102,abcd1234efgh5\r\n", {"<OK\r\n"}},
        {"relay off", {}, "#SETBRD,0,relay.kvx.example,2102,abcd1234efgh5\r\n", {"<OK\r\n"}},
        {"serial number", {}, "#SERIE TV0009999\r\n", {"<OK\r\n"}},
        {"serial number empty", {}, "#SERIE \r\n", {"<OK\r\n"}},
        {"signal off", {}, "#SIGNAL OFF\r\n", {"SIGNAL OFF"}},
        {"list 1.0", {}, "#LIST 1,caster.example.com:2101\r\n", {"CMD_OK", "STR;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}},
        {"list 2.0", {}, "#LIST 2,caster.example.com:2101\r\n", {"CMD_OK", "STR;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}},
        {"list other", {}, "#LIST caster.example.com:2101\r\n", {"CMD_OK", "STR;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}},
        {"list IBSS", {}, "#LIST 2,acme.ibss.example:2101 jdoe.acme:secret\r\n",
         {"CMD_OK", "STR;", "ENDSOURCETABLE", "SHUTDOWN", "<OK"}},
        {"connect 1.0", {}, "#CONNECT 1,caster.example.com:2101/SIM00001\r\n", {"CMD_OK", "<OK"}},
        {"connect 2.0", {}, "#CONNECT 2,caster.example.com:2101/SIM00001\r\n", {"CMD_OK", "<OK"}},
        {"connect other", {}, "#CONNECT caster.example.com:2101/SIM00001\r\n", {"CMD_OK", "<OK"}},
        {"connect 1.0 auth", {}, "#CONNECT 1,caster.example.com:2101/SIM00001 bob:pw\r\n", {"CMD_OK", "<OK"}},
        {"connect 2.0 auth", {}, "#CONNECT 2,caster.example.com:2101/SIM00001 bob:pw\r\n", {"CMD_OK", "<OK"}},
        {"connect other auth", {}, "#CONNECT caster.example.com:2101/SIM00001 bob:pw\r\n", {"CMD_OK", "<OK"}},
        {"connect IBSS", {}, "#CONNECT 2,acme.ibss.example:2101/SIM00002 jdoe.acme:secret\r\n", {"CMD_OK", "<OK"}},
        {"connect to a modem", {}, "#CONNECT2 10.1.2.3:5000\r\n", {"OK"}},
        {"stop connection", {}, "#STOPCONNECTION\r\n", {"<OK\r\n"}},
        {"end application", {}, "\r\n#EXIT0\r\n", {"Bye"}},
        {"end application, fallback", {}, "\r\n\r\n#EXIT0\r\n", {"Bye"}},
        // console dialect
        {"public address", {}, "IP?\r\n", {"IP,", "<OK\r\n"}},
        {"caster set", {}, "ADDRSERVER?\r\n", {"ADDRSERVER,", "<OK\r\n"}},
        {"serial read-back", {}, "SERIE?\r\n", {"Serial number:", "<OK\r\n"}},
        {"server role", {}, "MODE=BASE\r\n", {"<OK\r\n"}},
        {"client role", {}, "MODE=ROVER\r\n", {"<OK\r\n"}},
        {"apn name", {}, "APN internet.example\r\n", {"<OK\r\n"}},
        {"apn user", {}, "USER bob\r\n", {"<OK\r\n"}},
        {"apn user empty", {}, "USER \r\n", {"<OK\r\n"}},
        {"apn password", {}, "PASSWORD pw\r\n", {"<OK\r\n"}},
        {"apn password empty", {}, "PASSWORD \r\n", {"<OK\r\n"}},
        {"store apn", {}, "SAVE\r\n", {"<OK\r\n"}},
        {"restart", {}, "RESET\r\n", {"<OK\r\n"}},
        // engine dialect, once the application has ended
        {"engine attention", {"\r\n#EXIT0\r\n"}, "AT\r\n", {"OK"}},
        {"otap parameters", {"\r\n#EXIT0\r\n"}, kOtapParams, {"OK"}},
        {"otap start", {"\r\n#EXIT0\r\n", kOtapParams}, "AT^SJOTAP\r\n", {"OK"}},
        {"otap trace", {"\r\n#EXIT0\r\n", kOtapParams, "AT^SJOTAP\r\n"}, "at^scfg=\"Trace/Syslog/OTAP\",\"1\"\r\n",
         {"OTAP.OUT STARTED"}},
    };
    return rows;
}

TEST(SimConformance, EveryLineGetsItsTokensAndIsNeverEchoed)
{
    // Each row gets a fresh bench, so state left by one row, such as an ended application, never
    // reaches the next.
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.legend);
        SimBench bench(WithCasters());
        for (const std::string& b : row.before) bench.Ask(b);
        // The reply is collected with a 3000 ms allowance on the bench.
        const std::string reply = bench.Ask(row.line, 3000);
        EXPECT_TRUE(ProgramFindsInOrder(reply, row.tokens)) << SimText::Escaped(reply);
        // The line is trimmed of leading and trailing CR and LF before the echo check:
        // "\r\nDEVICE?\r\n" becomes "DEVICE?".
        std::string sent = row.line;
        while (!sent.empty() && (sent.front() == '\r' || sent.front() == '\n')) sent.erase(0, 1);
        while (!sent.empty() && (sent.back() == '\r' || sent.back() == '\n')) sent.pop_back();
        // The trimmed text must not come back in the reply, because the program would otherwise
        // find its own command among the tokens it waits for.
        EXPECT_EQ(reply.find(sent), std::string::npos) << "echoed: " << sent;
        // The modem's last recorded line must be the same trimmed text, which shows that lines are
        // stored without their line ends and that this row's line was the last one heard.
        EXPECT_EQ(bench.modem.Lines().back(), sent);
    }
}

// "#AUTO?" and "#STCONNECT" are read by watching "ON" and "OFF" at once: the answer must
// complete the right one first, whatever else it carries.
TEST(SimConformance, OnOffAnswersAreReadRightByTheProgramsRule)
{
    // The cases cross the two flags, so each query must report its own flag. For example, #AUTO?
    // with auto off and a caster link up must still answer OFF.
    struct Case {
        const char* legend;
        const char* line;
        bool autoConnect, casterLink;
        int expected; // 1 ON, 2 OFF
    } cases[] = {
        {"auto off", "#AUTO?\r\n", false, true, 2},
        {"auto on", "#AUTO?\r\n", true, false, 1},
        {"no caster link", "#STCONNECT\r\n", true, false, 2},
        {"caster link", "#STCONNECT\r\n", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ModemState s;
        s.autoConnect = c.autoConnect;
        s.casterLink = c.casterLink;
        SimBench bench(s);
        const std::string reply = bench.Ask(c.line);
        // FirstToken gives the 1-based position in the list of the token completed first, or 0 if
        // none is.
        EXPECT_EQ(FirstToken(reply, {"ON", "OFF"}), c.expected) << SimText::Escaped(reply);
    }
}

// The field replies split the way the program's parsers split them.
TEST(SimConformance, FieldRepliesHaveTheLayoutsTheParsersRead)
{
    // The set function optionally changes the state before the bench is built. separators lists
    // every character a field may end at, and an empty string leaves the whole capture as one
    // field.
    struct Case {
        const char* legend;
        std::function<void(ModemState&)> set;
        const char* line;
        const char* token;
        const char* separators;
        std::vector<std::string> fields;
    } cases[] = {
        {"configuration", {}, "#GETCFG?\r\n", "#GETCFG,", ",",
         {"CLIENT", "TV0001234", "3.0.12", "356938035643809", "internet.telv", "null", "null"}},
        {"automatic position", {}, "#GETGGA?\r\n", "#GETGGA,", ",", {"AUTO", "TRIMBLE", "COM1"}},
        {"manual position",
         [](ModemState& s) {
             // A manual position carries latitude and longitude in place of the receiver name and
             // port.
             s.gpsMode = "MANUAL";
             s.latitude = "41.500000";
             s.longitude = "-2.250000";
         },
         "#GETGGA?\r\n", "#GETGGA,", ",", {"MANUAL", "41.500000", "-2.250000"}},
        {"relay", [](ModemState& s) { s.relay = 1, s.relayHost = "relay.kvx.example"; }, "#GETBRD?\r\n", "#GETBRD,",
         ",", {"1", "relay.kvx.example", "2102"}},
        {"caster: five fields",
         [](ModemState& s) {
             // The port is split off with ':' and the rest with ',', which is why this case's
             // separators are ",:".
             s.srvAddress = "caster.example.com", s.srvPort = "2101", s.srvMountpoint = "RTCM3";
             s.srvUser = "bob", s.srvPassword = "pw";
         },
         "ADDRSERVER?\r\n", "ADDRSERVER,", ",:", {"caster.example.com", "2101", "RTCM3", "bob", "pw"}},
        {"another modem: four fields",
         [](ModemState& s) { s.srvAddress = "10.1.2.3", s.srvPort = "5000", s.srvIsDevice = true; }, "ADDRSERVER?\r\n",
         "ADDRSERVER,", ",:", {"10.1.2.3", "5000", "null", "null"}},
        {"nothing set", {}, "ADDRSERVER?\r\n", "ADDRSERVER,", ",:", {"null", "null", "null", "null", "null"}},
        {"apn and sim state", [](ModemState& s) { s.apnState = 0, s.simState = 3; }, "#APN\r\n", "+APN:", "", {"0,3"}},
        {"signal", [](ModemState& s) { s.signal = -1; }, "#SIGNALONCE\r\n", "+SIGNAL:", "", {"-1"}},
        {"no public address", {}, "IP?\r\n", "IP,", "", {"null"}},
        {"serial number", {}, "SERIE?\r\n", "Serial number:", "", {"TV0001234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ModemState s;
        // Cases written with {} leave the function empty, so it is tested before the call.
        if (c.set) c.set(s);
        SimBench bench(s);
        const std::string reply = bench.Ask(c.line);
        const std::string captured = CaptureAfter(reply, c.token);
        // The capture keeps the line's own CR LF and nothing else after the fields.
        ASSERT_GE(captured.size(), 2u) << SimText::Escaped(reply);
        EXPECT_EQ(captured.substr(captured.size() - 2), "\r\n");
        // The expected fields carry no CR or LF, so FieldsOf keeps the line end out of the last
        // field.
        EXPECT_EQ(FieldsOf(captured, c.separators), c.fields) << SimText::Escaped(reply);
    }
}

// Every line is either unknown or has a bad field: a receiver not on the list, a non-numeric
// position, #SETGGA with no port, speed 4800, relay flag 2, an unknown mode, and AT sent while the
// application still owns the line.
TEST(SimConformance, UnknownAndMalformedLinesAreRefusedWithoutAnAcknowledgement)
{
    const char* lines[] = {"#NOSUCH\r\n",           "#SETGGA,AUTO,GARMIN,COM1\r\n", "#SETGGA,MANUAL,north,east\r\n",
                           "#SETGGA,AUTO,TRIMBLE\r\n", "#COM 4800\r\n",             "#SETBRD,2,relay,2102,pw\r\n",
                           "MODE=SPACE\r\n",         "AT\r\n"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        SimBench bench;
        const ModemState before = bench.modem.State();
        const std::string reply = bench.Ask(line);
        // "ERROR" contains none of these tokens, so the program sees no acknowledgement at all,
        // only the error.
        EXPECT_EQ(FirstToken(reply, {"<OK", "OK", "ON", "OFF", "TELVARION"}), 0) << SimText::Escaped(reply);
        EXPECT_NE(reply.find("ERROR"), std::string::npos);
        // The settings that the refused lines would touch must equal the state saved before the
        // line was sent.
        EXPECT_EQ(bench.modem.State().gpsSource, before.gpsSource);
        EXPECT_EQ(bench.modem.State().baudIndex, before.baudIndex);
        EXPECT_EQ(bench.modem.State().relay, before.relay);
        EXPECT_EQ(bench.modem.State().role, before.role);
    }
}

} // namespace

// telvarion-cli's commands in this process, against the simulated modem on a memory line and
// virtual time: what it prints, its exit status, what the modem heard and the files after.
#include "cli/CliHarness.h"
#include "support/LegendName.h"

using namespace cli_test;

namespace {

// Two lines joined by a newline, shared by the rows where the caster refuses the credentials at
// listing and at connection.
const char kNotAuthorized[] = "Connection not authorized.\nPlease check your User and Password";

struct UsageRow {
    const char* legend;
    std::vector<std::string> args;
};

// Every row is refused on its arguments alone. --near takes latitude,longitude with a dot as
// decimal mark: 52,5,13,4 splits into four fields, 52.5 gives one, and 95 lies outside a
// latitude's range. --caster and --filter belong to mountpoints and --yes to update, so beside
// status they are refused.
const UsageRow kUsageRows[] = {
    {"no command", {}},
    {"unknown command", {"bogus"}},
    {"COM number out of range", {"--port", "COM50", "status"}},
    {"speed index out of range", {"--speed", "7", "detect"}},
    {"connect without a mountpoint", {"connect"}},
    {"both port and device", {"--port", "COM1", "--device", "/dev/null", "status"}},
    {"extra argument", {"status", "now"}},
    {"--caster with another command", {"--caster", "x", "status"}},
    {"unknown option", {"--fast", "status"}},
    {"update options with another command", {"--yes", "status"}},
    {"--apn without its value", {"update", "--apn"}},
    {"--near with a comma as decimal mark", {"mountpoints", "--near", "52,5,13,4"}},
    {"--near without longitude", {"mountpoints", "--near", "52.5"}},
    {"--near out of range", {"mountpoints", "--near", "95,13"}},
    {"--filter with another command", {"--filter", "x", "status"}},
};

// The shared fixture, run once per table row.
class CliUsageTest : public CliTest, public testing::WithParamInterface<UsageRow> {};

// Wrong usage is refused with status 2 before anything touches a port.
TEST_P(CliUsageTest, RefusedWithStatus2)
{
    // Only --dir is prepended; any port option comes from the row itself.
    std::vector<std::string> args = {"--dir", dir.path()};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CliRun r = Run(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    // Usage errors write to standard error only.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(port.OpenCount(), 0);
    // SetUp wrote 2 into telvarion.cfg, and a refused run must leave it so.
    EXPECT_EQ(dir.Read("telvarion.cfg"), "2") << "nothing may be saved";
}

INSTANTIATE_TEST_SUITE_P(Table, CliUsageTest, testing::ValuesIn(kUsageRows), ByLegend());

TEST_F(CliTest, HelpPrintsUsageAndSucceeds)
{
    // With no --dir and no command, --help alone prints the usage on standard output and exits 0,
    // unlike a usage error.
    const CliRun r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("mountpoints [--caster NAME]"), std::string::npos) << r.out;
    EXPECT_EQ(port.OpenCount(), 0);
}

TEST_F(CliTest, PortsAndCastersListWhatTheWindowShows)
{
    // COM3 and COM9 are present on the memory line. The listings read the program directory and
    // the port list, never the modem.
    port.SetPresent({3, kCom});
    const CliRun ports = Cli({"ports"});
    EXPECT_EQ(ports.status, 0);
    EXPECT_NE(ports.out.find("COM9"), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("memory9"), std::string::npos) << ports.out;

    const minijson::Value pj = ParseJson(Cli({"--json", "ports"}).out);
    // Both present ports are listed, COM3 first.
    ASSERT_EQ(pj["ports"].a.size(), 2u);
    EXPECT_EQ(pj["ports"][0]["com"].n, 3);
    EXPECT_EQ(pj["ports"][1]["com"].n, 9);
    EXPECT_EQ(pj["ports"][1]["device"].s, "memory9");
    EXPECT_EQ(pj["ports"][1]["description"].s, "") << "a line sysfs knows nothing of";

    const minijson::Value cj = ParseJson(Cli({"--json", "casters"}).out);
    ASSERT_EQ(cj["casters"].a.size(), 2u);
    EXPECT_EQ(cj["casters"][0]["name"].s, "Test caster");
    // The protocol follows each entry's vntrip value: 1 for the current caster written by SetUp
    // and 2 for the backup, shown as NTRIP 1.0 and NTRIP 2.0.
    EXPECT_EQ(cj["casters"][0]["protocol"].s, "NTRIP 1.0");
    EXPECT_TRUE(cj["casters"][0]["current"].b);
    EXPECT_EQ(cj["casters"][1]["name"].s, "Backup caster");
    EXPECT_EQ(cj["casters"][1]["protocol"].s, "NTRIP 2.0");
    EXPECT_FALSE(cj["casters"][1]["current"].b);
    // current is the index given by <server>0</server> in the file.
    EXPECT_EQ(cj["current"].n, 0);
    EXPECT_TRUE(Received().empty()) << "listings never open the modem's port";
}

// telvarion.cfg says 9600, the modem listens at 57600: the scan finds it and the file keeps it.
TEST_F(CliTest, DetectFindsAWrongSpeedAndSavesIt)
{
    // The digit 0 in telvarion.cfg stands for 9600 while the modem listens at 57600. detect scans,
    // finds it at index 3 and writes back the digit 3.
    Start({"baud=57600"}, "0");
    const CliRun r = Cli({"--json", "detect"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const minijson::Value j = ParseJson(r.out);
    EXPECT_EQ(j["speed"].n, 57600);
    EXPECT_EQ(j["speed_index"].n, 3);
    EXPECT_TRUE(j["ok"].b);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "3");
}

// --speed starts the session at that speed: no scan, the first probe is answered.
TEST_F(CliTest, AValidSpeedIsUsedWithoutAScan)
{
    // The file says index 0, but --speed 4 opens at 115200 directly, where the modem answers.
    Start({"baud=115200"}, "0");
    const CliRun r = Cli({"--speed", "4", "--json", "status"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ParseJson(r.out)["role"].s, "client");
    // One open and one DEVICE? mean the first probe at index 4 was answered and no other speed was
    // tried.
    EXPECT_EQ(port.OpenCount(), 1) << "the scan would reopen the port at each speed";
    EXPECT_EQ(port.BaudIndex(), 4);
    EXPECT_EQ(CountReceived("DEVICE?"), 1);
}

TEST_F(CliTest, StatusOfAClientAndOfAServer)
{
    // A client with these simulator settings, which the JSON status reports back field by field.
    Start({"serial=TV0042", "gps_source=TOPCON", "gps_port=COM4", "auto=on", "signal=4"});
    minijson::Value j = ParseJson(Cli({"--json", "status"}).out);
    EXPECT_EQ(j["role"].s, "client");
    EXPECT_EQ(j["serial_number"].s, "TV0042");
    EXPECT_EQ(j["position"]["source"].s, "TOPCON");
    EXPECT_EQ(j["auto_connection"].s, "on");
    EXPECT_FALSE(j["caster_link"].b);
    EXPECT_EQ(j["sim_state"].n, 5);
    EXPECT_EQ(j["signal"].n, 4);

    Start({"role=SERVER", "ip=10.1.2.3", "relay=1"});
    const CliRun r = Cli({"status"});
    EXPECT_EQ(r.status, 0);
    // The text form names the server role as server (base).
    EXPECT_NE(r.out.find("server (base)"), std::string::npos) << r.out;
    j = ParseJson(Cli({"--json", "status"}).out);
    EXPECT_EQ(j["role"].s, "server");
    EXPECT_EQ(j["ip"].s, "10.1.2.3");
    EXPECT_TRUE(j["relay"].b);
}

// A real caster's table relayed by the modem comes back in the order of the stream.
TEST_F(CliTest, MountpointsOfARealTable)
{
    // The caster's source table comes from a recorded file and is relayed by the simulated modem
    // during the listing.
    Start({"caster=caster.example.net:2101",
           "caster.table=" TELV_TESTDATA "/sourcetables/07-mncors-trimble-pivot-cmr.txt"});
    const CliRun r = Cli({"--json", "mountpoints"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const minijson::Value j = ParseJson(r.out);
    const auto& m = j["mountpoints"].a;
    // Thirteen entries, the first and last in the file's stream order, each with identifier and
    // solution fields.
    ASSERT_EQ(m.size(), 13u);
    EXPECT_EQ(m[0]["mountpoint"].s, "AGCMRP");
    EXPECT_EQ(m[0]["format"].s, "CMR+");
    EXPECT_EQ(m[0]["authentication"].s, "B");
    EXPECT_EQ(m[12]["mountpoint"].s, "AGRTCM34");
    for (const auto& e : m) EXPECT_TRUE(e.Has("identifier") && e.Has("solution"));
}

// The surveyor's fields beside the modem's five; --filter and --near on a real table.
TEST_F(CliTest, MountpointsFilteredAndNearestFirst)
{
    Start({"caster=caster.example.net:2101",
           "caster.table=" TELV_TESTDATA "/sourcetables/07-mncors-trimble-pivot-cmr.txt"});
    {
        // The lowercase filter matches NAD83(2011) in capitals, so the match ignores case and
        // takes the parenthesis as a plain character.
        const CliRun r = Cli({"--json", "mountpoints", "--filter", "nad83(2011"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const minijson::Value j = ParseJson(r.out);
        const auto& m = j["mountpoints"].a;
        std::vector<std::string> names;
        for (const auto& e : m) names.push_back(e["mountpoint"].s);
        EXPECT_EQ(names, (std::vector<std::string>{"CMR_Plus_NAD83(2011)", "CMRx_NAD83(2011)",
                                                   "RTCM_23_NAD83(2011)", "RTCM_31_NAD83(2011)",
                                                   "RTCM_34_NAD83(2011)"}));
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m[0]["format_details"].s, "Obs(1),Info(10),PrsInfo(11)");
        EXPECT_EQ(m[0]["nav_system"].s, "GPS+GLO");
        EXPECT_EQ(m[0]["network"].s, "MNDOT");
        EXPECT_EQ(m[0]["country"].s, "USA");
        // Table fields come back as strings, numbers included.
        EXPECT_EQ(m[0]["latitude"].s, "0");
        EXPECT_EQ(m[0]["longitude"].s, "0");
        EXPECT_EQ(m[0]["nmea"].s, "1");
        EXPECT_EQ(m[0]["bitrate"].s, "0");
        EXPECT_FALSE(m[0].Has("distance_km")) << "no distance without --near";
    }
    {
        // MnCORS sends 0,0 for every stream: no distances, the stream's order kept.
        const CliRun r = Cli({"--json", "mountpoints", "--near", "44.95,-93.09", "--filter", "AG"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const minijson::Value j = ParseJson(r.out);
        const auto& m = j["mountpoints"].a;
        // Four streams carry AG. Each has a distance_km key whose value is null, because its
        // position is 0,0.
        ASSERT_EQ(m.size(), 4u);
        EXPECT_EQ(m[0]["mountpoint"].s, "AGCMRP");
        for (const auto& e : m) {
            ASSERT_TRUE(e.Has("distance_km"));
            EXPECT_EQ(e["distance_km"].kind, minijson::Value::Null) << e["mountpoint"].s;
        }
    }
    {
        // A filter that matches nothing still succeeds, with no streams printed.
        const CliRun r = Cli({"mountpoints", "--filter", "zzz"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("AGCMRP"), std::string::npos) << r.out;
    }
}

TEST_F(CliTest, MountpointsNearestFirstWithDistances)
{
    Start({"caster=caster.example.net:2101",
           "caster.table=" TELV_TESTDATA "/sourcetables/06-gpsd-sapos-adv-v1-headers.txt"});
    // Potsdam, about 19 km from where SAPOS places its streams (52.48, 13.30).
    const CliRun r = Cli({"--json", "mountpoints", "--near", "52.39,13.06"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const minijson::Value j = ParseJson(r.out);
    const auto& m = j["mountpoints"].a;
    ASSERT_EQ(m.size(), 4u);
    for (const auto& e : m) {
        ASSERT_TRUE(e.Has("distance_km"));
        // From 52.39,13.06 to 52.48,13.30, the 0.09 degrees of latitude are about 10.0 km and the
        // 0.24 degrees of longitude at latitude 52.4 about 16.3 km. Together that is about 19.1 km
        // after rounding to one decimal, and all four streams share that position.
        EXPECT_DOUBLE_EQ(e["distance_km"].n, 19.1) << e["mountpoint"].s;
    }
    EXPECT_EQ(m[0]["mountpoint"].s, "VRS_3_2G") << "equal distances keep the stream's order";
    const CliRun text = Cli({"mountpoints", "--near", "52.39,13.06"});
    // The text table gets a DISTANCE_KM column when --near is given.
    EXPECT_NE(text.out.find("DISTANCE_KM"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("19.1"), std::string::npos) << text.out;
}

// A caster of the list by name, for this listing only: the file keeps the user's choice. (A
// session stores the modem's APN in the file when it connects: a first status run does that.)
TEST_F(CliTest, MountpointsOfANamedCasterLeaveTheFileAsItWas)
{
    // Two casters on the simulated modem, with 3 and 5 source table records.
    Start({"caster=caster.example.net:2101", "caster.records=3", "caster=backup.example.net:2102",
           "caster.records=5"});
    ASSERT_EQ(Cli({"status"}).status, 0);
    // The snapshot is taken after the first session has written to the file, so only the listing's
    // effect is compared.
    const std::string file = dir.Read("ntripcfg.txt");
    ASSERT_NE(file.find("<server>0</server>"), std::string::npos);
    const CliRun r = Cli({"--json", "--caster", "Backup caster", "mountpoints"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(ParseJson(r.out)["mountpoints"].a.size(), 5u);
    // The #LIST number matches the entry's vntrip value: 2 for the backup, and 1 for the current
    // caster, which must not be listed.
    EXPECT_EQ(CountReceived("#LIST 2,backup.example.net:2102"), 1);
    EXPECT_EQ(CountReceived("#LIST 1,caster.example.net"), 0);
    EXPECT_EQ(dir.Read("ntripcfg.txt"), file);
}

TEST_F(CliTest, MountpointsOfAnUnknownCasterFailWithoutAListing)
{
    Start({"caster=caster.example.net:2101", "caster.records=3"});
    ASSERT_EQ(Cli({"status"}).status, 0);
    const std::string file = dir.Read("ntripcfg.txt");
    // The name is looked up in the caster list before any listing is sent.
    const CliRun r = Cli({"--caster", "Nowhere", "mountpoints"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("No caster named Nowhere in the list"), std::string::npos) << r.err;
    // No #LIST reaches the modem, and the file stays as the status run left it.
    EXPECT_EQ(CountReceived("#LIST"), 0);
    EXPECT_EQ(dir.Read("ntripcfg.txt"), file);
}

struct FailRow {
    const char* legend;
    std::vector<std::string> args;
    std::vector<std::string> settings; // of the modem and its caster
    const char* message;
};

// Each row's settings choose how the simulated caster refuses: cmd_error or error4_2 for a
// listing, error4_2 or a mountpoint check for a connection.
const FailRow kFailRows[] = {
    {"list line refused", {"mountpoints"}, {"caster.list=cmd_error"}, "Error 2"},
    {"list credentials refused", {"mountpoints"}, {"caster.list=error4_2"}, kNotAuthorized},
    {"connect credentials refused (ERROR 4_2)", {"connect", "SIM00003"}, {"caster.connect=error4_2"},
     kNotAuthorized},
    {"connect mountpoint refused (ERROR 4_3)", {"connect", "SIM00099"},
     {"caster.check_mountpoint=on"}, "Invalid Mountpoint"},
};

class CliFailureTest : public CliTest, public testing::WithParamInterface<FailRow> {};

// A refused listing or connection prints the window's message on standard error, exit 1.
TEST_P(CliFailureTest, PrintsTheWindowsMessage)
{
    // The row's settings follow the base caster ones, so they are applied last.
    std::vector<std::string> settings = {"caster=caster.example.net:2101", "caster.records=20"};
    settings.insert(settings.end(), GetParam().settings.begin(), GetParam().settings.end());
    Start(settings);
    const CliRun r = Cli(GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(r.out.find("Telvarion configured"), std::string::npos) << r.out;
    // casterLink is read under the modem's mutex; no refused attempt may leave a caster link up.
    const std::lock_guard<std::mutex> lock(modem->Mutex());
    EXPECT_FALSE(modem->State().casterLink);
}

INSTANTIATE_TEST_SUITE_P(Table, CliFailureTest, testing::ValuesIn(kFailRows), ByLegend());

TEST_F(CliTest, ConnectThenDisconnect)
{
    Start({"caster=caster.example.net:2101", "caster.records=20"});
    CliRun r = Cli({"connect", "SIM00003"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Telvarion configured."), std::string::npos) << r.out;
    // The connect line carries the current caster's host, port and the mountpoint, then the user
    // and password from ntripcfg.txt.
    EXPECT_EQ(CountReceived("#CONNECT 1,caster.example.net:2101/SIM00003 surveyor:secret"), 1);

    minijson::Value j = ParseJson(Cli({"--json", "status"}).out);
    EXPECT_TRUE(j["caster_link"].b);
    EXPECT_EQ(j["caster"]["mountpoint"].s, "SIM00003");

    r = Cli({"disconnect"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Connection Finished"), std::string::npos) << r.out;
    // The modem hears one #STOPCONNECTION, and status then shows the link down.
    EXPECT_EQ(CountReceived("#STOPCONNECTION"), 1);
    j = ParseJson(Cli({"--json", "status"}).out);
    EXPECT_FALSE(j["caster_link"].b);
}

// Nothing to finish: said so, success, and the modem is not asked to stop anything.
TEST_F(CliTest, DisconnectWithoutACasterLink)
{
    const CliRun r = Cli({"disconnect"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The modem reports no caster connection"), std::string::npos) << r.out;
    EXPECT_EQ(CountReceived("#STOPCONNECTION"), 0);
}

// The chosen COM port is not there: the window's message, exit 1, the port never opened; with
// --json the failure is a document of its own.
TEST_F(CliTest, AMissingComPortIsReported)
{
    // SetUp made only COM9 present, so COM5 fails before any open.
    CliRun r = Run({"--dir", dir.path(), "--port", "COM5", "status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("COM5 is not available"), std::string::npos) << r.err;
    EXPECT_EQ(port.OpenCount(), 0);

    r = Run({"--dir", dir.path(), "--port", "COM5", "--json", "status"});
    EXPECT_EQ(r.status, 1);
    // With --json the failure lives only in the document: ok is false and there is one error
    // message with caption ERROR.
    EXPECT_EQ(r.err, "") << "the document says it all";
    const minijson::Value j = ParseJson(r.out);
    EXPECT_FALSE(j["ok"].b);
    ASSERT_EQ(j["messages"].a.size(), 1u);
    EXPECT_EQ(j["messages"][0]["text"].s, "COM5 is not available");
    EXPECT_EQ(j["messages"][0]["caption"].s, "ERROR");
    EXPECT_TRUE(j["messages"][0]["error"].b);
    EXPECT_EQ(port.OpenCount(), 0);
}

// A modem that never answers: the command ends within the protocol's bounds, exit 1.
TEST_F(CliTest, SilentModemEndsWithFailure)
{
    // With silent=on the modem never answers, so detect goes through every speed.
    Start({"silent=on"});
    const CliRun r = Cli({"detect"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("No modem answered"), std::string::npos) << r.err;
    // The whole scan was waited out (every speed tried), then the worker gave up, well before
    // the tool's own last bound.
    EXPECT_GE(port.OpenCount(), 5);
    // Times are virtual milliseconds of the OverlappingClock, so this 30 to 60 s window does not
    // depend on how loaded the machine is.
    EXPECT_GE(r.ms, 30000);
    EXPECT_LT(r.ms, 60000);
    EXPECT_EQ(dir.Read("telvarion.cfg"), "2") << "nothing found, nothing saved";
}

// The modem unplugged during the configuration query: the session ends, nothing hangs.
TEST_F(CliTest, UnpluggedDuringTheQuery)
{
    Start({"unplug_after_lines=3"});
    const CliRun r = Cli({"status"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    // The scan cannot reopen the vanished port: the window's message, and the session ends.
    EXPECT_NE(r.err.find("Error opening Com Port"), std::string::npos) << r.out << r.err;
    // Virtual time stays below 60 s, the same bound the silent-modem test keeps.
    EXPECT_LT(r.ms, 60000);
}

// COM9 is an FTDI adapter that the user may not open (how sysfs describes it is the
// platform tests' business).
class RefusedAdapter : public SerialPort {
public:
    // Every Open fails with NoPermission and the advice, and reads and writes always fail. Probe
    // and Close go to the memory line, so COM9 is still listed as present.
    explicit RefusedAdapter(MemoryPort& line) : line_(line) {}
    bool Open(int, int) override
    {
        SetError(PortError::NoPermission, "/dev/ttyUSB0: Permission denied", kAdvice);
        return false;
    }
    void Close() override { line_.Close(); }
    bool IsOpen() const override { return false; }
    bool Probe(int com) override { return line_.Probe(com); }
    std::string DeviceName(int) override { return "/dev/ttyUSB0"; }
    std::string DeviceDescription(int) override { return "FTDI FT232R USB UART"; }
    int Read(uint8_t*, int) override { return -1; }
    bool Write(const void*, size_t) override { return false; }
    void PurgeInput() override {}
    void Cancel() override {}
    bool Cancelled() const override { return false; }

    static constexpr const char* kAdvice = "/dev/ttyUSB0 belongs to the group dialout. Add your "
                                           "user to the group dialout, then log in again.";

private:
    MemoryPort& line_;
};

TEST_F(CliTest, PortsDescribeTheAdapterAndARefusedOpenSaysWhyOnStderr)
{
    RefusedAdapter adapter(port);
    const std::vector<std::string> at = {"--dir", dir.path(), "--port", "COM9"};
    // Runs the tool on COM9 through the refusing adapter instead of the memory line.
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), at.begin(), at.end());
        return Run(args, &adapter);
    };

    const CliRun text = with({"ports"});
    EXPECT_EQ(text.status, 0);
    // The text listing is a header and one row, with columns padded by spaces.
    EXPECT_EQ(text.out, "PORT  DEVICE        DESCRIPTION\n"
                        "COM9  /dev/ttyUSB0  FTDI FT232R USB UART\n");
    const minijson::Value j = ParseJson(with({"--json", "ports"}).out);
    ASSERT_EQ(j["ports"].a.size(), 1u);
    EXPECT_EQ(j["ports"][0]["device"].s, "/dev/ttyUSB0");
    EXPECT_EQ(j["ports"][0]["description"].s, "FTDI FT232R USB UART");

    const CliRun refused = with({"status"});
    EXPECT_EQ(refused.status, 1);
    // The refusal prints the caption Com Port Error, a newline and then the advice, on standard
    // error only.
    EXPECT_NE(refused.err.find(std::string("Com Port Error\n") + RefusedAdapter::kAdvice),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(refused.out, "");
}

// The port fails for good after a given number of bytes read, as a USB adapter pulled out.
class DyingPort : public SerialPort {
public:
    // Counts down from bytesBeforeDeath only once counting_ is set.
    DyingPort(MemoryPort& line, size_t bytesBeforeDeath) : line_(line), left_(bytesBeforeDeath) {}
    bool Open(int com, int baud) override { return line_.Open(com, baud); }
    void Close() override { line_.Close(); }
    bool IsOpen() const override { return line_.IsOpen(); }
    bool Probe(int com) override { return line_.Probe(com); }
    std::string DeviceName(int com) override { return line_.DeviceName(com); }
    // With counting on, each read is capped at the bytes left: with 100 left, a read of up to 4096
    // returns at most 100. The next read finds 0 left and unplugs the memory line first, so the
    // port fails from then on.
    int Read(uint8_t* buf, int max) override
    {
        if (counting_ && left_ == 0) line_.Unplug();
        const int n = line_.Read(buf, counting_ && size_t(max) > left_ ? int(left_) : max);
        if (counting_ && n > 0) left_ -= size_t(n);
        return n;
    }
    // Only a write whose buffer begins with #LIST switches counting on, and it stays on
    // afterwards.
    bool Write(const void* data, size_t n) override
    {
        // Counting starts with the listing.
        if (std::string_view(static_cast<const char*>(data), n).rfind("#LIST", 0) == 0)
            counting_ = true;
        return line_.Write(data, n);
    }
    void PurgeInput() override { line_.PurgeInput(); }
    void Cancel() override { line_.Cancel(); }
    bool Cancelled() const override { return line_.Cancelled(); }

private:
    MemoryPort& line_;
    size_t left_;
    // False until the listing is sent, so the session's probes and queries are not counted.
    bool counting_ = false;
};

TEST_F(CliTest, PortDyingInTheMiddleOfASourceTable)
{
    Start({"caster=caster.example.net:2101", "caster.records=200"});
    // 6000 bytes of reads after #LIST leave the 200-record table cut short; the run goes through
    // DyingPort rather than straight to the memory line.
    DyingPort dying(port, 6000); // about a third of the table
    const CliRun r = Run({"--dir", dir.path(), "--port", "COM9", "--json", "mountpoints"}, &dying);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    const minijson::Value j = ParseJson(r.out);
    EXPECT_FALSE(j["ok"].b);
    // The cut listing fails as a whole: ok is false, there is no mountpoints key, the first
    // message is Error 2 and virtual time stays under 60 s.
    EXPECT_FALSE(j.Has("mountpoints")) << "a cut table is never shown: " << r.out;
    ASSERT_GE(j["messages"].a.size(), 1u) << r.out;
    EXPECT_EQ(j["messages"][0]["text"].s, "Error 2") << r.out;
    EXPECT_LT(r.ms, 60000);
}

} // namespace

namespace {
// --verbose copies the debug log to standard error: the caster password is masked there.
TEST_F(CliTest, VerboseConnectMasksThePassword)
{
    Start({"caster=caster.example.net:2101", "caster.records=20"});
    const CliRun r = Cli({"--verbose", "connect", "SIM00003"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The debug copy on standard error shows the connect line with **** in place of the password.
    EXPECT_NE(r.err.find("OK CMD: #CONNECT 1,caster.example.net:2101/SIM00003 surveyor:****\r\n"),
              std::string::npos)
        << r.err;
    // The password appears nowhere in standard error.
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
}
} // namespace

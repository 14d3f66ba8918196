// The GPS configuration dialog on a scripted modem, and the status lines the window sets after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/MainDialog.h"
#include "caster/CasterFixtures.h"
#include "caster/ScriptedModem.h"
#include "settings/GpsDialog.h"

namespace
{
// The reply the scripted modem gives to an acknowledged line.
constexpr const char* kOk = "<OK\r\n";

// A session on a memory line at 38400 whose modem acknowledges what the test says.
struct GpsBench {
    TempDir dir;
    VirtualClock clock;
    // The memory port runs on the virtual clock, so timeouts and waits cost no real time.
    MemoryPort port{clock};
    ScriptedModem modem{port};
    HeadlessBackend backend;
    Dialog window{DialogTemplate{}};
    DeviceSession s;

    // The speed index defaults to 2, which is 38400 in the rate list. The session and the port
    // start at the same index, so any change the dialog makes can be detected.
    explicit GpsBench(int baudIndex = 2)
    {
        // Installs the headless backend for the dialogs and boxes this bench opens. The destructor
        // removes it again, so no later test reaches a destroyed backend.
        SetBackend(&backend);
        // Cleared so that the log checks see only this bench's run.
        DebugOut::Clear();
        s.m_ProgramDir = dir.path();
        s.m_ComPort = 1;
        port.Open(1, baudIndex);
        s.m_Link.port = &port;
        s.m_Link.clock = &clock;
        s.m_Connected = 1;
        // Mode 2 is the one with manual position input. The tests use mode 1 as server mode, where
        // that input is hidden.
        s.m_Mode = 2;
        s.m_BaudIndex = baudIndex;
        s.m_SavedBaudIndex = baudIndex;
    }
    ~GpsBench() { SetBackend(nullptr); }

    // Sets what the session believes the modem is using. Nothing is sent.
    void Modem(const char* mode, const char* source, const char* port_ = "")
    {
        s.m_GpsMode = mode;
        s.m_GpsSource = source;
        s.m_GpsPort = port_;
    }
    // Only lines starting with the prefix are answered with "<OK". Unlisted lines get no reply,
    // which is how the refusal rows are produced.
    void Acknowledge(const std::string& prefix) { modem.On(prefix, {{kOk, 20}}); }

    // Runs the dialog with script, pressing Cancel if the script left it open.
    int Run(const std::function<void(cGPSDialog&)>& script)
    {
        // Runs when the GPS dialog goes modal. The Cancel click after the script guarantees that
        // DoModal returns even when the script left the dialog open.
        backend.OnModal(162, [&](Dialog& d) {
            script(static_cast<cGPSDialog&>(d));
            if (!d.Ended()) d.Click(IDC_GPS_CANCEL);
        });
        cGPSDialog dlg(&s, &window);
        return dlg.DoModal();
    }
};

struct ApplyRow {
    const char* legend;
    const char *mode, *source, *gpsPort; // the modem as the session knows it
    int baudBefore;                      // the PC's line speed index
    int source_item, second_item;        // chosen; -1 keeps what the dialog opened with
    bool manual;
    const char *latitude, *longitude;
    std::vector<std::string> acknowledged; // line prefixes the modem answers
    // Lines the modem hears, in order, including repeats of unanswered lines.
    std::vector<std::string> sent;
    int result; // -1: the dialog stayed open (Cancel closed it with 0)
    std::vector<std::string> boxes;
    // The session's GPS state after the dialog. An empty latitude or longitude means the session
    // never received a manual position.
    const char *modeAfter, *sourceAfter, *portAfter, *latAfter, *lonAfter;
    int baudAfter; // the PC's line speed index at the end
};

TEST(GpsDialog, OkSendsWhatChangedAndReopensThePort)
{
    // The success and error texts the outcome box may show.
    const std::string ok = GpsMsg::kConfigured, err = GpsMsg::kError;
    // The second item means a port for TRIMBLE (item 2 is COM3) and a rate for WAVECOM (item 3 is
    // 57600, index 3). QB-318 forces 9600 (index 0), and TOPCON forces COM4 at 115200 (index 4).
    // WAVECOM and QB-318 send COM0 but keep the stored port, and MANUAL keeps it as well. An
    // unanswered #SETGGA or #COM is sent three times and then reported as an error. Coordinates
    // are sent with six decimals. Input up to 48 characters is accepted; 49 characters or an
    // exponent are refused.
    const ApplyRow rows[] = {
        {"already AUTO / TRIMBLE / COM2: nothing sent",
         "AUTO",
         "TRIMBLE",
         "COM2",
         2,
         kGpsTrimble,
         1,
         false,
         "",
         "",
         {},
         {},
         kGpsReceiver,
         {ok},
         "AUTO",
         "TRIMBLE",
         "COM2",
         "",
         "",
         2},
        {"TRIMBLE on COM3 from QB-318, the PC at 38400",
         "AUTO",
         "QB-318",
         "",
         0,
         kGpsTrimble,
         2,
         false,
         "",
         "",
         {"#SETGGA"},
         {"#SETGGA,AUTO,TRIMBLE,COM3\r\n"},
         kGpsReceiver,
         {ok},
         "AUTO",
         "TRIMBLE",
         "COM3",
         "",
         "",
         2},
        {"TRIMBLE, another port",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2,
         kGpsTrimble,
         2,
         false,
         "",
         "",
         {"#SETGGA"},
         {"#SETGGA,AUTO,TRIMBLE,COM3\r\n"},
         kGpsReceiver,
         {ok},
         "AUTO",
         "TRIMBLE",
         "COM3",
         "",
         "",
         2},
        {"WAVECOM unchanged: nothing sent, still a success",
         "AUTO",
         "WAVECOM",
         "",
         1,
         kGpsWavecom,
         -1,
         false,
         "",
         "",
         {},
         {},
         kGpsWavecomRate,
         {ok},
         "AUTO",
         "WAVECOM",
         "",
         "",
         "",
         1},
        {"WAVECOM at 57600 from TRIMBLE",
         "AUTO",
         "TRIMBLE",
         "COM2",
         2,
         kGpsWavecom,
         3,
         false,
         "",
         "",
         {"#SETGGA", "#COM"},
         {"#SETGGA,AUTO,WAVECOM,COM0\r\n", "#COM 57600\r\n"},
         kGpsWavecomRate,
         {ok},
         "AUTO",
         "WAVECOM",
         "COM2",
         "",
         "",
         3},
        {"WAVECOM already, only the rate",
         "AUTO",
         "WAVECOM",
         "",
         2,
         kGpsWavecom,
         0,
         false,
         "",
         "",
         {"#COM"},
         {"#COM 9600\r\n"},
         kGpsWavecomRate,
         {ok},
         "AUTO",
         "WAVECOM",
         "",
         "",
         "",
         0},
        {"UNKNOWN manual 41.5 / 2.25",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2,
         kGpsUnknown,
         -1,
         true,
         "41.5",
         "2.25",
         {"#SETGGA"},
         {"#SETGGA,MANUAL,41.500000,2.250000\r\n"},
         kGpsUnknownRate,
         {ok},
         "MANUAL",
         "UNKNOWN",
         "COM1",
         "41.500000",
         "2.250000",
         2},
        {"UNKNOWN manual, south and west, blanks around",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         " -33.8568 ",
         "-151.2153",
         {"#SETGGA"},
         {"#SETGGA,MANUAL,-33.856800,-151.215300\r\n"},
         kGpsUnknownRate,
         {ok},
         "MANUAL",
         "UNKNOWN",
         "",
         "-33.856800",
         "-151.215300",
         2},
        {"UNKNOWN without manual input, already UNKNOWN: nothing",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         false,
         "",
         "",
         {},
         {},
         kGpsUnknownRate,
         {ok},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"QB-318 from TRIMBLE: 9600",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2,
         kGpsQb318,
         -1,
         false,
         "",
         "",
         {"#SETGGA"},
         {"#SETGGA,AUTO,QB-318,COM0\r\n"},
         kGpsFixedQb318,
         {ok},
         "AUTO",
         "QB-318",
         "COM1",
         "",
         "",
         0},
        {"TOPCON: PORT D, 115200",
         "AUTO",
         "TRIMBLE",
         "COM1",
         2,
         kGpsTopcon,
         -1,
         false,
         "",
         "",
         {"#SETGGA"},
         {"#SETGGA,AUTO,TOPCON,COM4\r\n"},
         kGpsReceiver,
         {ok},
         "AUTO",
         "TOPCON",
         "COM4",
         "",
         "",
         4},
        {"#SETGGA refused: three sends, nothing changes",
         "AUTO",
         "QB-318",
         "",
         0,
         kGpsTrimble,
         2,
         false,
         "",
         "",
         {},
         std::vector<std::string>(3, "#SETGGA,AUTO,TRIMBLE,COM3\r\n"),
         -1,
         {err},
         "AUTO",
         "QB-318",
         "",
         "",
         "",
         0},
        {"#COM refused after #SETGGA: the new source stays, the PC at the old speed",
         "AUTO",
         "TRIMBLE",
         "COM2",
         2,
         kGpsWavecom,
         4,
         false,
         "",
         "",
         {"#SETGGA"},
         {"#SETGGA,AUTO,WAVECOM,COM0\r\n", "#COM 115200\r\n", "#COM 115200\r\n", "#COM 115200\r\n"},
         -1,
         {err},
         "AUTO",
         "WAVECOM",
         "COM2",
         "",
         "",
         2},
        {"mistyped latitude: refused, nothing sent",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "4l.5",
         "2.25",
         {"#SETGGA"},
         {},
         -1,
         {GpsMsg::kBadLatitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"latitude beyond 90",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "90.5",
         "2",
         {},
         {},
         -1,
         {GpsMsg::kBadLatitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"longitude beyond 180",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "41.5",
         "-180.01",
         {},
         {},
         -1,
         {GpsMsg::kBadLongitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"empty longitude",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "41.5",
         "",
         {},
         {},
         -1,
         {GpsMsg::kBadLongitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"a latitude longer than the field takes is not cut into another number",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "00000000000000000000000000000000000000000000041.5",
         "2",
         {},
         {},
         -1,
         {GpsMsg::kBadLatitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
        {"48 characters are taken",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "0000000000000000000000000000000000000000000041.5",
         "2",
         {"#SETGGA"},
         {"#SETGGA,MANUAL,41.500000,2.000000\r\n"},
         kGpsUnknownRate,
         {ok},
         "MANUAL",
         "UNKNOWN",
         "",
         "41.500000",
         "2.000000",
         2},
        {"a position with an exponent",
         "AUTO",
         "UNKNOWN",
         "",
         2,
         kGpsUnknown,
         -1,
         true,
         "4e1",
         "2",
         {},
         {},
         -1,
         {GpsMsg::kBadLatitude},
         "AUTO",
         "UNKNOWN",
         "",
         "",
         "",
         2},
    };
    for (const ApplyRow& row : rows) {
        SCOPED_TRACE(row.legend);
        // A fresh bench per row, with the PC at the row's starting speed index. For example, the
        // QB-318-to-TRIMBLE row starts at 0 (9600) and must end at 2 (38400).
        GpsBench b(row.baudBefore);
        b.Modem(row.mode, row.source, row.gpsPort);
        // Only the listed prefixes are answered; with an empty list, any line sent goes
        // unanswered.
        for (const std::string& p : row.acknowledged)
            b.Acknowledge(p);
        const int result = b.Run([&](cGPSDialog& d) {
            d.SelectItem(IDC_GPS_SOURCE, row.source_item);
            // A second item of -1 keeps whatever the dialog selected on opening.
            if (row.second_item >= 0) d.SelectItem(IDC_GPS_SECOND, row.second_item);
            if (row.manual) {
                d.Click(IDC_GPS_MANUAL);
                d.TypeText(IDC_GPS_LATITUDE, row.latitude);
                d.TypeText(IDC_GPS_LONGITUDE, row.longitude);
            }
            d.Click(IDC_GPS_OK);
        });
        // A dialog that was left open is closed by Cancel, which returns kGpsCancelled.
        EXPECT_EQ(result, row.result == -1 ? kGpsCancelled : row.result);
        EXPECT_EQ(b.modem.Lines(), row.sent);
        EXPECT_EQ(b.backend.BoxTexts(), row.boxes);
        EXPECT_EQ(b.s.m_GpsMode.str(), row.modeAfter);
        EXPECT_EQ(b.s.m_GpsSource.str(), row.sourceAfter);
        EXPECT_EQ(b.s.m_GpsPort.str(), row.portAfter);
        EXPECT_EQ(b.s.m_GpsLatitude.str(), row.latAfter);
        EXPECT_EQ(b.s.m_GpsLongitude.str(), row.lonAfter);
        // Both the session's index and the port's actual speed must match, so the port was
        // reopened at the new speed and not merely recorded.
        EXPECT_EQ(b.s.m_BaudIndex.load(), row.baudAfter);
        EXPECT_EQ(b.port.BaudIndex(), row.baudAfter);
        EXPECT_TRUE(b.port.IsOpen());
        // telvarion.cfg follows a speed change, and only then.
        EXPECT_EQ(b.dir.Read("telvarion.cfg"),
                  row.baudAfter == row.baudBefore ? std::string() : std::to_string(row.baudAfter));
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0) << "the worker is resumed on every way out";
        const std::vector<std::string> log = DebugOut::Lines();
        // Every row pauses the worker, including those refused on input before anything is sent.
        EXPECT_NE(std::find(log.begin(), log.end(), "GPS: Esperant ...\r\n"), log.end());
        // "Closing COM..." in the log marks a reopen of the port.
        const bool reopened = std::find(log.begin(), log.end(), "Closing COM...\r\n") != log.end();
        // Fixed-speed sources reopen after an acknowledged line even at the same speed.
        const bool fixedSpeed = row.result == kGpsReceiver || row.result == kGpsFixedQb318;
        // Worked through: "already AUTO / TRIMBLE / COM2" keeps speed 2 and sends nothing, so
        // there is no reopen. "TRIMBLE, another port" also stays at 2 but sends #SETGGA, so the
        // port is reopened.
        EXPECT_EQ(reopened, row.baudAfter != row.baudBefore || (fixedSpeed && !row.sent.empty()));
    }
}

// Collects the texts of a list control in display order.
std::vector<std::string> Items(const Dialog& d, int id)
{
    std::vector<std::string> v;
    for (int i = 0; i < d.GetCount(id); ++i)
        v.push_back(d.GetItemText(id, i));
    return v;
}

// The position in this list is the speed index the session and the port use: 0 is 9600 and 4 is
// 115200.
const std::vector<std::string> kRates = {"9600", "19200", "38400", "57600", "115200"};
// The ports TRIMBLE offers. COM4 is missing because it belongs to TOPCON, shown as "PORT D".
const std::vector<std::string> kPorts = {"COM1", "COM2", "COM3"};

TEST(GpsDialog, OpensOnWhatTheModemUses)
{
    // A second_sel of -1 means nothing is selected. An initialPort of -1 marks sources that have
    // no port.
    struct Row {
        const char* legend;
        int mode;
        const char *gpsMode, *source, *gpsPort;
        int source_item;
        std::vector<std::string> second;
        int second_sel;
        bool comPortCaption;
        bool manualShown, manualEnabled, manualTicked, fieldsEnabled;
        const char *lat, *lon;
        int initialPort;
    };
    // The bench runs at index 3, so the WAVECOM and UNKNOWN rate lists must open on 57600. TRIMBLE
    // on the unlisted COM4 falls back to item 0. The unknown GARMIN opens as QB-318 with an empty
    // second list. The fields show 0.000000 unless the modem is in MANUAL mode. Server mode hides
    // the manual controls.
    const Row rows[] = {
        {"QB-318",
         2,
         "AUTO",
         "QB-318",
         "",
         kGpsQb318,
         {"9600"},
         0,
         false,
         true,
         true,
         false,
         false,
         "0.000000",
         "0.000000",
         -1},
        {"TRIMBLE on COM2", 2, "AUTO", "TRIMBLE", "COM2", kGpsTrimble, kPorts, 1, true, true, false,
         false, false, "0.000000", "0.000000", 1},
        {"TRIMBLE on a port it does not list", 2, "AUTO", "TRIMBLE", "COM4", kGpsTrimble, kPorts, 0,
         true, true, false, false, false, "0.000000", "0.000000", 0},
        {"WAVECOM at the PC's speed", 2, "AUTO", "WAVECOM", "", kGpsWavecom, kRates, 3, false, true,
         false, false, false, "0.000000", "0.000000", -1},
        {"UNKNOWN", 2, "AUTO", "UNKNOWN", "", kGpsUnknown, kRates, 3, false, true, true, false,
         false, "0.000000", "0.000000", -1},
        {"TOPCON",
         2,
         "AUTO",
         "TOPCON",
         "COM4",
         kGpsTopcon,
         {"PORT D"},
         0,
         true,
         true,
         false,
         false,
         false,
         "0.000000",
         "0.000000",
         0},
        {"a source it does not know",
         2,
         "AUTO",
         "GARMIN",
         "",
         kGpsQb318,
         {},
         -1,
         false,
         true,
         true,
         false,
         false,
         "0.000000",
         "0.000000",
         -1},
        {"MANUAL: the position as the modem keeps it", 2, "MANUAL", "UNKNOWN", "", kGpsUnknown,
         kRates, 3, false, true, true, true, true, "41.500000", "2.250000", -1},
        {"server mode: no manual input", 1, "AUTO", "UNKNOWN", "", kGpsUnknown, kRates, 3, false,
         false, true, false, false, "0.000000", "0.000000", -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        GpsBench b(3);
        b.s.m_Mode = row.mode;
        b.Modem(row.gpsMode, row.source, row.gpsPort);
        // The session holds a position in every row, so the rows show that only MANUAL mode puts
        // it into the fields.
        b.s.m_GpsLatitude = "41.500000";
        b.s.m_GpsLongitude = "2.250000";
        b.Run([&](cGPSDialog& d) {
            EXPECT_EQ(Items(d, IDC_GPS_SOURCE),
                      (std::vector<std::string>{"ZANTOR QB-318", "TRIMBLE", "WAVECOM EMU",
                                                "UNKNOWN", "TOPCON"}));
            EXPECT_EQ(d.GetCurSel(IDC_GPS_SOURCE), row.source_item);
            EXPECT_EQ(Items(d, IDC_GPS_SECOND), row.second);
            EXPECT_EQ(d.GetCurSel(IDC_GPS_SECOND), row.second_sel);
            EXPECT_EQ(d.IsVisible(IDC_GPS_PORT_CAPTION), row.comPortCaption);
            EXPECT_EQ(d.IsVisible(IDC_GPS_BAUD_CAPTION), !row.comPortCaption);
            for (int id : {IDC_GPS_MANUAL, IDC_GPS_LAT_LABEL, IDC_GPS_LON_LABEL, IDC_GPS_LATITUDE,
                           IDC_GPS_LONGITUDE})
                EXPECT_EQ(d.IsVisible(id), row.manualShown) << id;
            EXPECT_EQ(d.IsEnabled(IDC_GPS_MANUAL), row.manualEnabled);
            EXPECT_EQ(d.GetCheck(IDC_GPS_MANUAL), row.manualTicked);
            EXPECT_EQ(d.IsEnabled(IDC_GPS_LATITUDE), row.fieldsEnabled);
            // The longitude label is enabled together with the fields.
            EXPECT_EQ(d.IsEnabled(IDC_GPS_LON_LABEL), row.fieldsEnabled);
            EXPECT_EQ(d.GetText(IDC_GPS_LATITUDE), row.lat);
            EXPECT_EQ(d.GetText(IDC_GPS_LONGITUDE), row.lon);
            EXPECT_EQ(d.InitialPortIndex(), row.initialPort);
        });
        // Opening and closing the dialog alone must send nothing.
        EXPECT_TRUE(b.modem.Lines().empty());
    }
}

TEST(GpsDialog, ChangingTheSourceSwapsTheSecondListAndTheManualInput)
{
    // The PC runs at index 1, so switching to UNKNOWN must preselect 19200 in the rate list.
    GpsBench b(1);
    b.Modem("AUTO", "QB-318");
    b.Run([](cGPSDialog& d) {
        d.SelectItem(IDC_GPS_SOURCE, kGpsUnknown);
        EXPECT_EQ(Items(d, IDC_GPS_SECOND), kRates);
        EXPECT_EQ(d.GetCurSel(IDC_GPS_SECOND), 1);
        EXPECT_TRUE(d.IsEnabled(IDC_GPS_MANUAL));
        EXPECT_FALSE(d.IsEnabled(IDC_GPS_LATITUDE));
        d.Click(IDC_GPS_MANUAL);
        EXPECT_TRUE(d.IsEnabled(IDC_GPS_LATITUDE));
        EXPECT_TRUE(d.IsEnabled(IDC_GPS_LONGITUDE));
        d.TypeText(IDC_GPS_LATITUDE, "12.5");

        d.SelectItem(IDC_GPS_SOURCE, kGpsTrimble);
        EXPECT_EQ(Items(d, IDC_GPS_SECOND), kPorts);
        EXPECT_EQ(d.GetCurSel(IDC_GPS_SECOND), 0);
        EXPECT_TRUE(d.IsVisible(IDC_GPS_PORT_CAPTION));
        EXPECT_FALSE(d.IsVisible(IDC_GPS_BAUD_CAPTION));
        EXPECT_FALSE(d.IsEnabled(IDC_GPS_MANUAL));
        EXPECT_FALSE(d.IsEnabled(IDC_GPS_LATITUDE));
        // Leaving UNKNOWN throws away the typed 12.5 and shows the position as 0.000000.
        EXPECT_EQ(d.GetText(IDC_GPS_LATITUDE), "0.000000");

        // Still ticked: back on UNKNOWN the position fields come back with it.
        d.SelectItem(IDC_GPS_SOURCE, kGpsUnknown);
        EXPECT_TRUE(d.IsEnabled(IDC_GPS_LATITUDE));
        d.Click(IDC_GPS_MANUAL);
        EXPECT_FALSE(d.IsEnabled(IDC_GPS_LATITUDE));

        d.SelectItem(IDC_GPS_SOURCE, kGpsTopcon);
        EXPECT_EQ(Items(d, IDC_GPS_SECOND), std::vector<std::string>{"PORT D"});
        EXPECT_TRUE(d.IsVisible(IDC_GPS_PORT_CAPTION));
        d.SelectItem(IDC_GPS_SOURCE, kGpsQb318);
        EXPECT_EQ(Items(d, IDC_GPS_SECOND), std::vector<std::string>{"9600"});
        EXPECT_TRUE(d.IsVisible(IDC_GPS_BAUD_CAPTION));
        EXPECT_FALSE(d.IsEnabled(IDC_GPS_MANUAL));
    });
    EXPECT_TRUE(b.modem.Lines().empty());
}

// In server mode the manual box is hidden but keeps its state. A modem that was in MANUAL is
// therefore sent the MANUAL form with the stored position. Enter acts as OK and returns the
// UNKNOWN result.
TEST(GpsDialog, ServerModeSendsTheAutoFormUnlessTheModemWasManual)
{
    struct Row {
        const char* legend;
        const char* gpsMode;
        std::string sent;
        const char* modeAfter;
    };
    const Row rows[] = {
        {"AUTO before", "AUTO", "#SETGGA,AUTO,UNKNOWN,COM0\r\n", "AUTO"},
        {"MANUAL before: the hidden box is still ticked", "MANUAL",
         "#SETGGA,MANUAL,41.500000,2.250000\r\n", "MANUAL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        GpsBench b;
        b.s.m_Mode = 1;
        b.Modem(row.gpsMode, "QB-318");
        b.s.m_GpsLatitude = "41.500000";
        b.s.m_GpsLongitude = "2.250000";
        b.Acknowledge("#SETGGA");
        EXPECT_EQ(b.Run([](cGPSDialog& d) {
            d.SelectItem(IDC_GPS_SOURCE, kGpsUnknown);
            EXPECT_FALSE(d.IsVisible(IDC_GPS_MANUAL));
            EXPECT_FALSE(d.IsVisible(IDC_GPS_LATITUDE));
            d.PressEnter();
        }),
                  kGpsUnknownRate);
        EXPECT_EQ(b.modem.Lines(), std::vector<std::string>{row.sent});
        EXPECT_EQ(b.s.m_GpsMode.str(), row.modeAfter);
    }
}

TEST(GpsDialog, TextTypedOverAListLeavesNothingToSend)
{
    struct Row {
        const char* legend;
        int list;
        const char* message;
    };
    const Row rows[] = {
        {"source", IDC_GPS_SOURCE, GpsMsg::kNoSource},
        {"rate", IDC_GPS_SECOND, GpsMsg::kNoRate},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        GpsBench b;
        b.Modem("AUTO", "WAVECOM");
        // Every line is acknowledged, so an empty line list proves that nothing was sent, not just
        // that a send went unanswered.
        b.Acknowledge("#");
        const int result = b.Run([&](cGPSDialog& d) {
            d.SelectItem(IDC_GPS_SOURCE, kGpsWavecom);
            // Item 4 is 115200, unlike the PC's 38400, so the rate would be sent if the selection
            // still counted.
            d.SelectItem(IDC_GPS_SECOND, 4);
            // What the backend does when the user types over the field.
            d.TypeText(row.list, "57600x");
            // Typing over a list leaves it with no selection (-1). OK must then show a message and
            // keep the dialog open.
            d.SetCurSel(row.list, -1);
            d.Click(IDC_GPS_OK);
            EXPECT_FALSE(d.Ended());
        });
        EXPECT_EQ(result, kGpsCancelled);
        EXPECT_TRUE(b.modem.Lines().empty());
        EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{row.message});
        EXPECT_EQ(b.backend.WaitCursorDepth(), 0);
        // The port stays at 38400 because no speed change happened.
        EXPECT_EQ(b.port.BaudIndex(), 2);
    }
    // A TRIMBLE port typed over.
    GpsBench b;
    b.Modem("AUTO", "QB-318");
    b.Run([](cGPSDialog& d) {
        d.SelectItem(IDC_GPS_SOURCE, kGpsTrimble);
        // With no port selected, OK reports kNoPort instead of sending anything.
        d.SetCurSel(IDC_GPS_SECOND, -1);
        d.Click(IDC_GPS_OK);
    });
    EXPECT_TRUE(b.modem.Lines().empty());
    EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{GpsMsg::kNoPort});
}

TEST(GpsDialog, DegreesAreWholeDecimalNumbers)
{
    struct Row {
        const char* text;
        double limit;
        bool ok;
        double value;
    };
    // The accepted forms are an optional sign, digits with at most one point, and blanks around
    // them. The limit is inclusive, so -90 passes but 90.000001 fails. Commas, exponents, hex, inf
    // and nan, and a lone sign or point are all refused.
    const Row rows[] = {
        {"41.5", 90, true, 41.5},    {"-90", 90, true, -90},   {"+2.25", 180, true, 2.25},
        {"5.", 90, true, 5},         {".5", 90, true, 0.5},    {"  7  ", 90, true, 7},
        {"4l.5", 90, false, 0},      {"41,5", 90, false, 0},   {"", 90, false, 0},
        {"-", 90, false, 0},         {".", 90, false, 0},      {"1.2.3", 90, false, 0},
        {"inf", 90, false, 0},       {"nan", 90, false, 0},    {"0x10", 90, false, 0},
        {"90.000001", 90, false, 0}, {"180.5", 180, false, 0}, {"1e2", 180, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto v = ParseDegrees(row.text, row.limit);
        ASSERT_EQ(v.has_value(), row.ok);
        if (row.ok) {
            EXPECT_DOUBLE_EQ(*v, row.value);
        }
    }
    // SixDecimals always writes six decimal places, including for whole and negative numbers.
    EXPECT_EQ(SixDecimals(41.5), "41.500000");
    EXPECT_EQ(SixDecimals(-180), "-180.000000");
}

// The window after the dialog: which status lines it sets from the result.
TEST(GpsDialog, WindowRefreshesItsStatusLinesAfterTheDialog)
{
    // Written into the three status lines before the click, so any line the window leaves alone
    // still shows this marker.
    constexpr const char* kUntouched = "(as before)";
    struct Row {
        const char* legend;
        int mode;
        int entries;
        const char* gpsSource; // the modem before
        int choose;            // source item; -1 Cancel
        // The item to pick in the second list.
        int second;
        const char* stConnect; // the modem's answer, "" none
        // Expected texts of IDC_SER1, IDC_AUTH1 and IDC_POSITION.
        const char *l1006, *l1007, *l1008;
        // Expected visibility of the link icon, the finish icon and the auto-connection box, and
        // whether that box is ticked.
        bool linkIcon, finishIcon, autoBox, autoTicked;
        // The expected stream state; each run starts from 2.
        int streamAfter;
    };
    // After TRIMBLE, TOPCON or UNKNOWN the window asks #STCONNECT. "OFF" keeps the link icon and
    // stream 2, and the server and auth lines come from the caster file. "ON" shows the finish
    // icon, stream 1 and the modem's own server and user. Silence sets stream 0. QB-318 and
    // WAVECOM show mode and baud lines, clear the position and hide the auto box.
    const Row rows[] = {
        {"TRIMBLE, no caster link", 2, 1, "QB-318", kGpsTrimble, 2, "OFF", "Svr: Caster",
         "Authorization: yes (rover)", "GPS Position: AUTO (TRIMBLE)", true, false, true, true, 2},
        {"TOPCON, caster link up", 2, 1, "QB-318", kGpsTopcon, 0, "ON", "Svr: modem.net /MP1",
         "Authorization: yes (modem-user)", "GPS Position: AUTO (TOPCON)", false, true, true, true,
         1},
        {"TRIMBLE, no answer to #STCONNECT", 2, 1, "QB-318", kGpsTrimble, 0, "", "Svr: Caster",
         "Authorization: yes (rover)", "GPS Position: AUTO (TRIMBLE)", true, false, true, true, 0},
        {"TRIMBLE, empty caster list", 2, 0, "QB-318", kGpsTrimble, 0, "OFF", "Svr:",
         "Authorization: yes (rover)", "GPS Position: AUTO (TRIMBLE)", true, false, true, true, 2},
        {"QB-318", 2, 1, "TRIMBLE", kGpsQb318, 0, "", "Mode: ZANTOR QB-318", "Baudrate: 9600", "",
         false, false, false, true, 2},
        {"WAVECOM at 57600", 2, 1, "TRIMBLE", kGpsWavecom, 3, "", "Mode: WAVECOM EMULATOR",
         "Baudrate: 57600", "", false, false, false, true, 2},
        {"UNKNOWN (result 4) asks the modem", 2, 1, "TRIMBLE", kGpsUnknown, 2, "OFF", "Svr: Caster",
         "Authorization: yes (rover)", "GPS Position: AUTO (UNKNOWN)", true, false, true, true, 2},
        {"Cancel: nothing touched", 2, 1, "TRIMBLE", -1, 0, "ON", kUntouched, kUntouched,
         kUntouched, true, false, true, true, 2},
        {"server mode: nothing touched", 1, 1, "TRIMBLE", kGpsTopcon, 0, "ON", kUntouched,
         kUntouched, kUntouched, true, false, true, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        HeadlessBackend backend;
        SetBackend(&backend);
        DebugOut::Clear();
        TempDir dir;
        VirtualClock clock;
        MemoryPort port{clock};
        ScriptedModem modem{port};
        // Both configuration lines are acknowledged so that OK succeeds. #STCONNECT is answered
        // only when the row gives an answer.
        modem.On("#SETGGA", {{kOk, 20}});
        modem.On("#COM", {{kOk, 20}});
        if (*row.stConnect) modem.On("#STCONNECT", {{std::string(row.stConnect) + "\r\n", 20}});
        // The caster file the window reads at start. Server 0, "Caster", with auth user rover is
        // where "Svr: Caster" and "Authorization: yes (rover)" come from; with no servers the line
        // is just "Svr:".
        CasterConfig file;
        if (row.entries > 0)
            AddServer(file, Server("Caster", "caster.example.org", "2101", "u", "p"));
        file.m_HasCurrent = 1;
        file.m_ServerIndex = "0";
        file.m_Auth = "yes";
        file.m_AuthUser = "rover";
        // An ASSERT, because the window loads this file from disk.
        ASSERT_TRUE(SaveCasterConfig(file, dir.path()));

        // Drives the GPS dialog whenever the window opens it.
        backend.OnModal(162, [&row](Dialog& d) {
            if (row.choose < 0) {
                d.Click(IDC_GPS_CANCEL);
                return;
            }
            d.SelectItem(IDC_GPS_SOURCE, row.choose);
            d.SelectItem(IDC_GPS_SECOND, row.second);
            d.Click(IDC_GPS_OK);
        });
        std::string l1006, l1007, l1008;
        bool link = false, finish = false, autoBox = false, autoTicked = false;
        int stream = -1;
        // Runs inside the main window's modal loop. It sets up the session as if a modem were
        // connected, clicks the GPS icon, and records the outcome before the window closes.
        backend.OnModal(102, [&](Dialog& d) {
            DeviceSession& s = static_cast<CTelvarionPCDlg&>(d).Session();
            port.Open(1, 2);
            s.m_ComPort = 1;
            s.m_BaudIndex = 2;
            s.m_Connected = 1;
            s.m_Mode = row.mode;
            s.m_AutoConnect = 1;
            s.m_StreamState = 2;
            s.m_GpsMode = "AUTO";
            s.m_GpsSource = row.gpsSource;
            s.m_SrvAddress = "modem.net";
            s.m_SrvMountpoint = "MP1";
            s.m_SrvUser = "modem-user";
            // Marks the three status lines, so any line the window leaves alone still reads as
            // untouched.
            for (int id : {IDC_SER1, IDC_AUTH1, IDC_POSITION})
                d.SetText(id, kUntouched);
            d.ShowControl(IDC_ICON_LINK, true);
            d.ShowControl(IDC_ICON_UNLINK, false);
            d.ShowControl(IDC_AUTO_CONNECTION, true);
            d.SetCheck(IDC_AUTO_CONNECTION, true);
            d.ShowControl(IDC_ICON_GPS, true); // as once a modem answered
            d.EnableControl(IDC_ICON_GPS, true);
            // Opens the GPS dialog, which the handler registered above then drives.
            d.Click(IDC_ICON_GPS);
            l1006 = d.GetText(IDC_SER1);
            l1007 = d.GetText(IDC_AUTH1);
            l1008 = d.GetText(IDC_POSITION);
            link = d.IsVisible(IDC_ICON_LINK);
            finish = d.IsVisible(IDC_ICON_UNLINK);
            autoBox = d.IsVisible(IDC_AUTO_CONNECTION);
            autoTicked = d.GetCheck(IDC_AUTO_CONNECTION);
            stream = s.m_StreamState.load();
            s.m_Connected = 0;
        });
        {
            // Scoped so the window is destroyed before the checks and before the backend is
            // removed.
            CTelvarionPCDlg window(dir.path(), port, clock);
            window.DoModal();
        }
        EXPECT_EQ(l1006, row.l1006);
        EXPECT_EQ(l1007, row.l1007);
        EXPECT_EQ(l1008, row.l1008);
        EXPECT_EQ(link, row.linkIcon);
        EXPECT_EQ(finish, row.finishIcon);
        EXPECT_EQ(autoBox, row.autoBox);
        EXPECT_EQ(autoTicked, row.autoTicked);
        EXPECT_EQ(stream, row.streamAfter);
        const int queries = modem.Count("#STCONNECT");
        const bool asked =
            row.choose == kGpsTrimble || row.choose == kGpsTopcon || row.choose == kGpsUnknown;
        // Worked through: a Cancel or QB-318 row expects 0 queries. Server mode expects 0 as well.
        // "TRIMBLE, no answer to #STCONNECT" expects 6 queries.
        const int expected = (!asked || row.mode == 1) ? 0 : *row.stConnect ? 1 : 6;
        EXPECT_EQ(queries, expected); // 5 retries when the modem is silent
        // One pause for OK, one more for the window's refresh (and its query) after it.
        const std::vector<std::string> log = DebugOut::Lines();
        const int pauses = int(std::count(log.begin(), log.end(), "GPS: Esperant ...\r\n"));
        // Worked through: Cancel expects 0 pauses, the server-mode TOPCON row expects 1, and any
        // mode-2 source row expects 2.
        EXPECT_EQ(pauses, (row.choose >= 0 ? 1 : 0) + (row.choose >= 0 && row.mode != 1 ? 1 : 0));
        // Cleared before the loop's backend goes out of scope, so nothing keeps pointing at it.
        SetBackend(nullptr);
    }
}

} // namespace

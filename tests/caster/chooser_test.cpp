// The mountpoint chooser as a surveyor drives it: the filter, the columns and their order,
// distances from the modem's manual position or from "My position", and Connect on the row
// that is highlighted.
#include <gtest/gtest.h>

#include "caster/ConnectDialog.h"
#include "caster/PositionFile.h"
#include "caster/ScriptedModem.h"
#include "caster/SourceTable.h"
#include "platform/ProgramDir.h"
#include "session/Coordinates.h"
#include "support/TempDir.h"

namespace {
// Tests the mountpoint chooser dialog end to end over a five-record source table, which
// ChooserBench parses into the session. Each Run opens the dialog with a script that drives it
// through the headless backend and a scripted modem, and Escape closes the dialog if the script
// did not. Column splits each list row on tabs to read one column, so the tests check filtering,
// sorting, distances and the details lines as shown. kDash is the text the distance column shows
// where no distance can be given.
const char kDash[] = "\xE2\x80\x93";

std::string Str(const std::string& mp, const std::string& fmt, const std::string& net,
                const std::string& country, const std::string& lat, const std::string& lon,
                const std::string& nmea)
{
    // Builds one semicolon-separated STR record ending in CR LF. Only mountpoint, format, network,
    // country, position and the NMEA flag vary; details, systems, solution 0, authentication B and
    // bitrate 9600 are the same in every record.
    return "STR;" + mp + ";" + mp + " site;" + fmt + ";1004(1),1005(10);2;GPS+GAL;" + net + ";" +
           country + ";" + lat + ";" + lon + ";" + nmea + ";0;GEN;none;B;N;9600;\r\n";
}

// A small table: three bases around Berlin, one in Munich, a network stream without position.
const std::string kTable = Str("MUNICH", "RTCM 3.2", "SAPOS", "DEU", "48.14", "11.58", "0") +
                           Str("POTSDAM", "RTCM 3.2", "SAPOS", "DEU", "52.39", "13.06", "0") +
                           Str("VRS_NET", "RTCM 3.1", "SAPOS", "DEU", "0", "0", "1") +
                           Str("BERLIN", "CMR+", "Private", "DEU", "52.52", "13.40", "0") +
                           Str("WARSAW", "RTCM 3.2", "ASG-EUPOS", "POL", "52.23", "21.01", "0") +
                           "ENDSOURCETABLE\r\n";

struct ChooserBench : CasterBench {
    TempDir dir;
    ChooserBench()
    {
        // The program directory points at the temporary directory, so the position file and any
        // config the chooser writes stay inside it.
        s.m_ProgramDir = dir.path();
        SourceTableParser p(s.m_Source, s.m_SourceCount);
        // All five records are fed in one block; the count check keeps a broken parse from hiding
        // behind later expectations.
        p.Feed(reinterpret_cast<const uint8_t*>(kTable.data()), kTable.size());
        EXPECT_EQ(s.m_SourceCount, 5);
    }
    // Runs the chooser with script; returns its result.
    int Run(std::function<void(cConnectDialog&)> script)
    {
        cConnectDialog dlg(&s, &window);
        // Capturing dlg by reference holds because DoModal runs the lambda while dlg is alive;
        // pressing Escape when the script has not ended the dialog lets DoModal return.
        backend.OnModal(166, [&](Dialog&) {
            script(dlg);
            if (!dlg.Ended()) dlg.PressEscape();
        });
        return dlg.DoModal();
    }
};

std::vector<std::string> Column(const Dialog& d, int column)
{
    std::vector<std::string> out;
    for (int i = 0; i < d.GetCount(IDC_MOUNTPOINT_LIST); ++i) {
        std::string row = d.GetItemText(IDC_MOUNTPOINT_LIST, i);
        // Each pass drops one field and its tab. For "POTSDAM\tRTCM 3.2\t27.2\tNET\t" and column
        // 2, two passes leave "27.2\tNET\t", and substr keeps "27.2".
        for (int k = 0; k < column; ++k) row.erase(0, row.find('\t') + 1);
        out.push_back(row.substr(0, row.find('\t')));
    }
    return out;
}
using Names = std::vector<std::string>;
} // namespace

TEST(Chooser, FilterNarrowsAndConnectActsOnTheHighlightedVisibleRow)
{
    ChooserBench b;
    // The scripted modem answers the connect with an error reply, so the test also checks the
    // message box that reply brings.
    b.modem.On("#CONNECT", {{"CMD_OK\r\nERROR 4_2\r\n"}});
    b.Run([&](cConnectDialog& d) {
        EXPECT_EQ(Column(d, 0), (Names{"MUNICH", "POTSDAM", "VRS_NET", "BERLIN", "WARSAW"}));
        d.SelectItem(IDC_MOUNTPOINT_LIST, 3); // BERLIN
        // The filter matches the country without regard to case, so deu drops only WARSAW, whose
        // country is POL.
        d.TypeText(IDC_MOUNTPOINT_FILTER, "deu");
        // BERLIN still shows: it keeps the highlight at its new row.
        EXPECT_EQ(Column(d, 0), (Names{"MUNICH", "POTSDAM", "VRS_NET", "BERLIN"}));
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), 3);
        // Asg- matches WARSAW's network ASG-EUPOS. BERLIN is gone, so the highlight falls to the
        // first row and the details lines show WARSAW.
        d.TypeText(IDC_MOUNTPOINT_FILTER, "Asg-");
        EXPECT_EQ(Column(d, 0), (Names{"WARSAW"}));
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), 0) << "the first row takes the highlight";
        EXPECT_EQ(d.GetText(IDC_MOUNTPOINT_NAME), "Name: WARSAW site");
        // Nothing matches: an empty list, the frames show their captions, Connect does nothing.
        d.TypeText(IDC_MOUNTPOINT_FILTER, "zz");
        EXPECT_EQ(d.GetCount(IDC_MOUNTPOINT_LIST), 0);
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), -1);
        EXPECT_EQ(d.GetText(IDC_MOUNTPOINT_NAME), "Name :");
        EXPECT_EQ(d.GetText(IDC_MOUNTPOINT_COUNTRY), "Country :");
        // With no rows, both OK and Enter are ignored: the dialog stays open and no connect
        // command is sent.
        d.Click(IDOK);
        d.PressEnter();
        EXPECT_FALSE(d.Ended());
        EXPECT_EQ(b.modem.Count("#CONNECT"), 0);
        // A filtered list connects to what it shows, not to the table row of that number.
        d.TypeText(IDC_MOUNTPOINT_FILTER, "cmr");
        EXPECT_EQ(Column(d, 0), (Names{"BERLIN"}));
        d.Click(IDOK);
    });
    // The single command names BERLIN, the only visible row, not MUNICH, which is record 0 of the
    // table.
    EXPECT_EQ(b.modem.Count("#CONNECT 2,caster.example.net:2101/BERLIN "), 1);
    EXPECT_EQ(b.modem.Count("#CONNECT"), 1);
    EXPECT_EQ(b.backend.BoxTexts(), std::vector<std::string>{CasterMsg::kNotAuthorized});
}

TEST(Chooser, DetailsOfTheHighlightedRowBesideTheFourLines)
{
    ChooserBench b;
    b.Run([&](cConnectDialog& d) {
        d.SelectItem(IDC_MOUNTPOINT_LIST, 2);
        // VRS_NET is record 2; its authentication field B shows as Basic and its solution field 0
        // as Simple Base.
        const Names lines{d.GetText(IDC_MOUNTPOINT_NAME),     d.GetText(IDC_MOUNTPOINT_AUTH),
                          d.GetText(IDC_MOUNTPOINT_FORMAT),   d.GetText(IDC_MOUNTPOINT_SOLUTION),
                          d.GetText(IDC_MOUNTPOINT_SYSTEMS),  d.GetText(IDC_MOUNTPOINT_MESSAGES),
                          d.GetText(IDC_MOUNTPOINT_BITRATE),  d.GetText(IDC_MOUNTPOINT_COUNTRY)};
        EXPECT_EQ(lines, (Names{"Name: VRS_NET site", "Authorization: Basic", "Format: RTCM 3.1",
                                "Solution: Simple Base", "Systems: GPS+GAL",
                                "Messages: 1004(1),1005(10)", "Bitrate: 9600", "Country: DEU"}));
        // The network stream needs the rover's position; the others do not.
        EXPECT_EQ(Column(d, 4), (Names{"", "", "yes", "", ""}));
    });
}

TEST(Chooser, DistancesFromTheModemsManualPositionFirst)
{
    ChooserBench b;
    // My position is saved at Munich before any row runs, so rows that cannot use the modem's
    // manual position fall back to it.
    ASSERT_TRUE(SaveMyPosition(b.dir.path(), GeoPoint{48.14, 11.58})); // Munich
    struct Row {
        const char* legend;
        std::string mode, lat, lon;
        const char* note;
        Names km;
    };
    // A readable MANUAL position wins over My position, while AUTO, or MANUAL with numbers that do
    // not parse, uses My position. Small distances show one decimal (27.2, 0.0) and large ones
    // whole kilometres (504, 517). VRS_NET, at 0,0, always gets the dash.
    const std::vector<Row> rows = {
        {"MANUAL at Berlin", "MANUAL", "52.520000", "13.400000", ChooserMsg::kFromModem,
         {"504", "27.2", kDash, "0.0", "517"}},
        {"AUTO: My position (Munich)", "AUTO", "", "", ChooserMsg::kFromMine,
         {"0.0", "484", kDash, "504", "810"}},
        {"MANUAL with unreadable numbers: My position", "MANUAL", "52,5", "x", ChooserMsg::kFromMine,
         {"0.0", "484", kDash, "504", "810"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        b.s.m_GpsMode = r.mode;
        b.s.m_GpsLatitude = r.lat;
        b.s.m_GpsLongitude = r.lon;
        b.Run([&](cConnectDialog& d) {
            EXPECT_EQ(d.GetText(IDC_DISTANCE_NOTE), r.note);
            EXPECT_EQ(Column(d, 2), r.km);
            // The My position fields show the saved latitude with six decimals in every row.
            EXPECT_EQ(d.GetText(IDC_MY_LATITUDE), "48.140000");
        });
    }
}

TEST(Chooser, MyPositionIsCheckedKeptAndUsed)
{
    ChooserBench b;
    b.s.m_GpsMode = "AUTO";
    b.Run([&](cConnectDialog& d) {
        // AUTO with no saved position gives no reference, so every distance is the dash.
        EXPECT_EQ(d.GetText(IDC_DISTANCE_NOTE), ChooserMsg::kNoReference);
        EXPECT_EQ(Column(d, 2), (Names(5, kDash)));
        // Nearest first needs a position to measure from.
        d.Click(IDC_MOUNTPOINT_NEAREST);
        EXPECT_EQ(b.backend.BoxTexts(), Names{ChooserMsg::kNoReference});
        struct Typed {
            const char* legend;
            std::string lat, lon;
            const char* message;
        };
        const std::vector<Typed> bad = {
            {"comma as decimal mark", "52,39", "13.06", CoordinateMsg::kBadLatitude},
            {"latitude out of range", "95", "13.06", CoordinateMsg::kBadLatitude},
            {"longitude not a number", "52.39", "east", CoordinateMsg::kBadLongitude},
            {"longitude empty", "52.39", "", CoordinateMsg::kBadLongitude},
        };
        // Each bad pair gives exactly one message, naming the field at fault, and leaves the note
        // at no reference.
        for (const Typed& t : bad) {
            SCOPED_TRACE(t.legend);
            b.backend.ClearBoxes();
            d.TypeText(IDC_MY_LATITUDE, t.lat);
            d.TypeText(IDC_MY_LONGITUDE, t.lon);
            d.Click(IDC_MY_POSITION_SET);
            EXPECT_EQ(b.backend.BoxTexts(), Names{t.message});
            EXPECT_EQ(d.GetText(IDC_DISTANCE_NOTE), ChooserMsg::kNoReference);
        }
        EXPECT_FALSE(LoadMyPosition(b.dir.path()).has_value()) << "nothing kept from bad input";
        b.backend.ClearBoxes();
        // Surrounding blanks are accepted, and the position becomes the reference at once, with
        // POTSDAM itself at 0.0.
        d.TypeText(IDC_MY_LATITUDE, " 52.39 ");
        d.TypeText(IDC_MY_LONGITUDE, "13.06");
        d.Click(IDC_MY_POSITION_SET);
        EXPECT_TRUE(b.backend.BoxTexts().empty());
        EXPECT_EQ(d.GetText(IDC_DISTANCE_NOTE), ChooserMsg::kFromMine);
        EXPECT_EQ(Column(d, 2), (Names{"484", "0.0", kDash, "27.2", "540"}));
        d.Click(IDC_MOUNTPOINT_NEAREST);
        // Nearest first sorts by distance ascending, puts VRS_NET, which has no position, last,
        // and highlights row 0.
        EXPECT_EQ(Column(d, 0), (Names{"POTSDAM", "BERLIN", "MUNICH", "WARSAW", "VRS_NET"}));
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), 0) << "the nearest takes the highlight";
        EXPECT_EQ(d.State(IDC_MOUNTPOINT_LIST).sortColumn, kColDistance);
    });
    // Kept for the next listing, in our own file only.
    const auto kept = LoadMyPosition(b.dir.path());
    ASSERT_TRUE(kept.has_value());
    EXPECT_DOUBLE_EQ(kept->lat, 52.39);
    // The position is kept in its own file; ntripcfg.txt is not created.
    EXPECT_FALSE(std::filesystem::exists(ProgramFile(b.dir.path(), "ntripcfg.txt")));
    b.Run([&](cConnectDialog& d) {
        EXPECT_EQ(d.GetText(IDC_DISTANCE_NOTE), ChooserMsg::kFromMine);
        // A second Run reads the kept position back and shows it with six decimals.
        EXPECT_EQ(d.GetText(IDC_MY_LONGITUDE), "13.060000");
    });
}

TEST(Chooser, HeaderClicksSortAndTurnTheOrderRound)
{
    ChooserBench b;
    b.Run([&](cConnectDialog& d) {
        d.SelectItem(IDC_MOUNTPOINT_LIST, 1); // POTSDAM
        // The first click on a column sorts it ascending, and POTSDAM stays highlighted at its new
        // row 2.
        d.ClickHeader(IDC_MOUNTPOINT_LIST, kColMountpoint);
        EXPECT_EQ(Column(d, 0), (Names{"BERLIN", "MUNICH", "POTSDAM", "VRS_NET", "WARSAW"}));
        EXPECT_EQ(d.GetCurSel(IDC_MOUNTPOINT_LIST), 2) << "the highlight follows its row";
        ControlState st = d.State(IDC_MOUNTPOINT_LIST);
        EXPECT_EQ(st.sortColumn, kColMountpoint);
        EXPECT_TRUE(st.sortAscending);
        // A second click on the same column reverses the order.
        d.ClickHeader(IDC_MOUNTPOINT_LIST, kColMountpoint);
        EXPECT_EQ(Column(d, 0), (Names{"WARSAW", "VRS_NET", "POTSDAM", "MUNICH", "BERLIN"}));
        EXPECT_FALSE(d.State(IDC_MOUNTPOINT_LIST).sortAscending);
        // A different column starts ascending again; the three SAPOS rows tie.
        d.ClickHeader(IDC_MOUNTPOINT_LIST, kColNetwork);
        EXPECT_EQ(Column(d, 3), (Names{"ASG-EUPOS", "Private", "SAPOS", "SAPOS", "SAPOS"}));
        EXPECT_TRUE(d.State(IDC_MOUNTPOINT_LIST).sortAscending);
        // A column that does not exist changes nothing.
        d.ClickHeader(IDC_MOUNTPOINT_LIST, 9);
        EXPECT_EQ(d.State(IDC_MOUNTPOINT_LIST).sortColumn, kColNetwork);
    });
}

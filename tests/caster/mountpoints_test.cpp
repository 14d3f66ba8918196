// What the chooser decides by: the fields the walk keeps beyond the five the modem needs, the
// distance from a reference position, the order and the filter of the rows, and the file
// that keeps "My position".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "caster/Mountpoints.h"
#include "caster/PositionFile.h"
#include "caster/SourceTable.h"
#include "platform/ProgramDir.h"
#include "support/TempDir.h"

namespace {

// Tests the pieces the chooser is built on, without a dialog: the source-table parser's kept
// fields on real caster tables and on short or overlong records, GreatCircleKm and RecordPosition
// for distances, MountpointView's sorting and filtering, and the My position file. Walk feeds a
// table either in one block or byte by byte. Most parser checks run both ways, so a record split
// at any byte must give the same result. Fields flattens an entry in field order, Entry builds
// test entries, and Names lists the visible rows in view order.
std::string RealTable(const std::string& name)
{
    // The file is read as raw bytes so CR LF line ends reach the parser unchanged; an unreadable
    // file leaves the text empty, which the check below reports by name.
    std::ifstream in(std::string(TELV_TESTDATA) + "/sourcetables/" + name, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    EXPECT_FALSE(ss.str().empty()) << name;
    return ss.str();
}

// The result of one walk: the kept entries, the count the parser keeps, and why it stopped.
struct Walked {
    std::vector<SourceEntry> table;
    int count = 0;
    SourceTableParser::Stop stop = SourceTableParser::Stop::None;
};

Walked Walk(const std::string& bytes, bool bytewise = false)
{
    Walked w;
    SourceTableParser p(w.table, w.count);
    const auto* d = reinterpret_cast<const uint8_t*>(bytes.data());
    if (bytewise) {
        // Byte by byte stops as soon as the parser reports a stop, so no bytes are fed after it.
        for (size_t i = 0; i < bytes.size() && p.Stopped() == SourceTableParser::Stop::None; ++i)
            p.Feed(d[i]);
    } else {
        p.Feed(d, bytes.size());
    }
    w.stop = p.Stopped();
    return w;
}

// Every kept field of an entry, in field order, for one comparison.
std::vector<std::string> Fields(const SourceEntry& e)
{
    // Thirteen fields in record order, so one vector comparison shows which field is wrong.
    return {e.m_Mountpoint.str(), e.m_Identifier.str(), e.m_Format.str(),
            e.m_FormatDetails.str(), e.m_NavSystem.str(), e.m_Network.str(),
            e.m_Country.str(), e.m_Latitude.str(), e.m_Longitude.str(),
            e.m_Nmea.str(), e.m_Solution.str(), e.m_Authentication.str(),
            e.m_Bitrate.str()};
}

SourceEntry Entry(const std::string& mp, const std::string& lat, const std::string& lon,
                  const std::string& network = "NET", const std::string& nmea = "0")
{
    // Only the fields the view reads are set; format defaults to RTCM 3.2 and country to DEU, so
    // each test changes just what it checks.
    SourceEntry e;
    e.m_Mountpoint = mp;
    e.m_Identifier = mp + " site";
    e.m_Format = "RTCM 3.2";
    e.m_Network = network;
    e.m_Country = "DEU";
    e.m_Latitude = lat;
    e.m_Longitude = lon;
    e.m_Nmea = nmea;
    return e;
}

std::vector<std::string> Names(const MountpointView& v)
{
    std::vector<std::string> out;
    // Visible holds table indices in view order, and each is mapped back to its entry's
    // mountpoint.
    for (int r : v.Visible()) out.push_back(v.Entry(r).m_Mountpoint.str());
    return out;
}

TEST(MountpointFields, RealTablesKeepWhatASurveyorChoosesBy)
{
    struct Row {
        const char* legend;
        std::string table;
        int index;
        std::vector<std::string> fields; // as Fields() lists them
    };
    // Index is the record's place among the kept records. The expected details contain commas and
    // brackets, which must not split fields.
    const std::vector<Row> rows = {
        {"SAPOS network stream with NMEA, bitrate before the line end", "06-gpsd-sapos-adv-v1-headers.txt", 0,
         {"VRS_3_2G", "SAPOS_VRS_3", "RTCM3.1",
          "1004(1), 1005/1006, 1007/1008, 1012(1), 1021, 1023, 1025, 1030, 1031, 1032, 1033",
          "GPS+GLO", "SAPOS-AdV", "DEU", "52.48", "13.30", "1", "1", "B", "2000"}},
        {"SAPOS RTCM 2.3 stream (carrier 0)", "06-gpsd-sapos-adv-v1-headers.txt", 3,
         {"EPS", "SAPOS-EPS", "RTCM2.3", "1(1), 3, 14, 16, 31(1), 23", "GPS+GLO", "SAPOS-AdV",
          "DEU", "52.48", "13.30", "1", "1", "B", "2000"}},
        {"MnCORS CMR+ at 0,0", "07-mncors-trimble-pivot-cmr.txt", 0,
         {"AGCMRP", "AGCMRP", "CMR+", "Obs(1),Info(10),PrsInfo(11)", "GPS+GLO", "MNDOT", "USA",
          "0", "0", "1", "1", "B", "0"}},
        {"MnCORS last record, details with a comma inside brackets", "07-mncors-trimble-pivot-cmr.txt", 12,
         {"AGRTCM34", "AGRTCM34", "RTCM 3.4", "1004(1),1005/1007/1033(5),1012(1, all msgs),4094",
          "GPS+GLO+GAL+BDS", "MNDOT", "USA", "0", "0", "1", "1", "B", "0"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        for (bool bytewise : {false, true}) {
            SCOPED_TRACE(bytewise ? "byte by byte" : "in blocks");
            const Walked w = Walk(RealTable(r.table), bytewise);
            // Both walks must reach the end of the table rather than stop early.
            EXPECT_EQ(w.stop, SourceTableParser::Stop::End);
            ASSERT_GT(w.count, r.index);
            EXPECT_EQ(Fields(w.table[size_t(r.index)]), r.fields);
        }
    }
    // Record counts of both real tables, so no record is dropped or split in two.
    EXPECT_EQ(Walk(RealTable("06-gpsd-sapos-adv-v1-headers.txt")).count, 4);
    EXPECT_EQ(Walk(RealTable("07-mncors-trimble-pivot-cmr.txt")).count, 13);
    // A caster's own table of CAS and NET lines keeps nothing.
    EXPECT_EQ(Walk(RealTable("04-millipede-cas-net-only.txt")).count, 0);
}

TEST(MountpointFields, RecordsWithFewerFieldsKeepWhatTheyHave)
{
    // Every field up to authentication B is present; the rows below vary only what follows it.
    const std::string head = "STR;MP;Id;RTCM 3.2;1004(1);2;GPS;NET;DEU;52.5;13.4;1;0;GEN;none;B";
    struct Row {
        const char* legend;
        std::string tail;
        std::string bitrate;
    };
    // Bitrate is the field after the fee. It ends at a semicolon or a line end and is empty when
    // absent. In the last row a record starts straight after 12, and the bitrate still reads 12.
    const std::vector<Row> rows = {
        {"fee, then the line ends: no bitrate", ";N\r\n", ""},
        {"ends right after the authentication", ";\r\n", ""},
        {"bitrate ended by the line end (no misc)", ";N;9600\n", "9600"},
        {"bitrate with misc after it", ";N;4800;misc;more\r\n", "4800"},
        {"empty bitrate", ";N;;misc\r\n", ""},
        {"next record right after the bitrate, no line end", ";N;12", "12"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        for (bool bytewise : {false, true}) {
            // A second record follows each tail, so a tail that swallowed text would show up in
            // it.
            const Walked w = Walk(head + r.tail + "STR;NEXT;Next;CMR+;x;2;GPS;N2;USA;1;2;0;1;G;none;N;N;7;\r\nENDSOURCETABLE\r\n",
                                  bytewise);
            ASSERT_EQ(w.count, 2);
            EXPECT_EQ(w.table[0].m_Bitrate.str(), r.bitrate);
            EXPECT_EQ(w.table[0].m_Country.str(), "DEU");
            EXPECT_EQ(w.table[0].m_Nmea.str(), "1");
            // The next record is untouched by the tail before it.
            EXPECT_EQ(Fields(w.table[1]),
                      (std::vector<std::string>{"NEXT", "Next", "CMR+", "x", "GPS", "N2", "USA", "1",
                                                "2", "0", "1", "N", "7"}));
        }
    }
}

TEST(MountpointFields, LongFieldsAreCutAsTheOthers)
{
    const std::string longDetails(150, 'D');
    const std::string longRate(120, '9');
    const Walked w = Walk("STR;MP;Id;RTCM 3;" + longDetails + ";2;GPS;NET;DEU;1;2;0;0;G;none;N;N;" +
                          longRate + ";\r\nENDSOURCETABLE");
    ASSERT_EQ(w.count, 1);
    // Both overlong fields keep 99 characters: 150 D's and 120 nines are each cut to 99.
    EXPECT_EQ(w.table[0].m_FormatDetails.str(), std::string(99, 'D'));
    EXPECT_EQ(w.table[0].m_Bitrate.str(), std::string(99, '9'));
}

TEST(Distance, KnownCityPairsWithinHalfAPercent)
{
    struct Row {
        const char* legend;
        GeoPoint a, b;
        double km; // published great-circle distance
    };
    const std::vector<Row> rows = {
        {"London - Paris", {51.5074, -0.1278}, {48.8566, 2.3522}, 344},
        {"Madrid - Barcelona", {40.4168, -3.7038}, {41.3874, 2.1686}, 505},
        {"Berlin - Munich", {52.5200, 13.4050}, {48.1351, 11.5820}, 504},
        {"New York - Los Angeles", {40.7128, -74.0060}, {34.0522, -118.2437}, 3936},
        {"Sydney - Auckland, across hemispheres' east", {-33.8688, 151.2093}, {-36.8485, 174.7633}, 2156},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        // Each pair is checked both ways round, within half a percent of the given distance.
        EXPECT_NEAR(GreatCircleKm(r.a, r.b), r.km, r.km * 0.005);
        EXPECT_NEAR(GreatCircleKm(r.b, r.a), r.km, r.km * 0.005);
    }
    EXPECT_DOUBLE_EQ(GreatCircleKm({45, 7}, {45, 7}), 0.0);
    // Across the date line the short way round, and antipodes half the circumference.
    EXPECT_NEAR(GreatCircleKm({0, 179.5}, {0, -179.5}), 111.19, 0.1);
    EXPECT_NEAR(GreatCircleKm({90, 0}, {-90, 0}), 20015.1, 0.1);
}

TEST(Distance, RecordPositionsThatCountAsNone)
{
    struct Row {
        const char* legend;
        std::string lat, lon;
        bool has;
    };
    // A position counts only when both parts are plain decimal numbers within range; a minus sign
    // with no digit before the point is accepted. 0,0 means no position, while 0,10 counts.
    // Exponents, nan and commas are refused.
    const std::vector<Row> rows = {
        {"ordinary", "52.48", "13.30", true},
        {"negative, no leading digit", "-.5", "-3.7", true},
        {"empty", "", "", false},
        {"latitude only", "52.48", "", false},
        {"0,0: the caster has none", "0", "0", false},
        {"0.00,0.00", "0.00", "0.00", false},
        {"on the equator but not 0,0", "0", "10", true},
        {"comma as decimal mark", "52,48", "13,30", false},
        {"not a number", "N52", "E13", false},
        {"latitude out of range", "91", "13", false},
        {"longitude out of range", "52", "181", false},
        {"exponent", "5.2e1", "13", false},
        {"nan", "nan", "13", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        EXPECT_EQ(RecordPosition(r.lat, r.lon).has_value(), r.has);
    }
    // With no distance the text is the dash; 8.44 shows with one decimal as 8.4, and 245.6 is
    // rounded to 246.
    EXPECT_EQ(DistanceText(std::nullopt), "\xE2\x80\x93");
    EXPECT_EQ(DistanceText(8.44), "8.4");
    EXPECT_EQ(DistanceText(245.6), "246");
}

TEST(MountpointView, NearestFirstPutsRecordsWithoutPositionLast)
{
    const std::vector<SourceEntry> table = {
        Entry("ZERO", "0", "0"),           Entry("MUNICH", "48.14", "11.58"),
        Entry("BADCOMMA", "52,5", "13,4"), Entry("POTSDAM", "52.39", "13.06"),
        Entry("EMPTY", "", ""),            Entry("HAMBURG", "53.55", "10.00"),
        Entry("BERLIN2", "52.52", "13.40"), Entry("BERLIN1", "52.52", "13.40"),
    };
    MountpointView v(table, int(table.size()));
    // Stream order while nothing else is chosen.
    EXPECT_EQ(Names(v), (std::vector<std::string>{"ZERO", "MUNICH", "BADCOMMA", "POTSDAM", "EMPTY",
                                                  "HAMBURG", "BERLIN2", "BERLIN1"}));
    v.SetReference(GeoPoint{52.52, 13.40});
    // Measured from Berlin, BERLIN2 and BERLIN1 tie at 0 and keep stream order. Rows without a
    // position, ZERO, BADCOMMA and EMPTY, follow in stream order.
    v.SortBy(kColDistance, true);
    // Equal distances keep the stream's order; the three without a position follow in it.
    EXPECT_EQ(Names(v), (std::vector<std::string>{"BERLIN2", "BERLIN1", "POTSDAM", "HAMBURG",
                                                  "MUNICH", "ZERO", "BADCOMMA", "EMPTY"}));
    // RowText takes a table index, not a view row: index 0 is ZERO, although BERLIN2 is shown
    // first. The last column is empty because NMEA is 0.
    EXPECT_EQ(v.RowText(0), "ZERO\tRTCM 3.2\t\xE2\x80\x93\tNET\t");
    EXPECT_EQ(v.RowText(3), "POTSDAM\tRTCM 3.2\t27.2\tNET\t");
    // Descending reverses only the rows with a distance; those without one still come last.
    v.SortBy(kColDistance, false);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"MUNICH", "HAMBURG", "POTSDAM", "BERLIN2",
                                                  "BERLIN1", "ZERO", "BADCOMMA", "EMPTY"}));
    // Without a reference no one has a distance: the stream's order.
    v.SetReference(std::nullopt);
    // Clearing the reference brings back the stream order, although the sort column is still
    // distance.
    EXPECT_EQ(Names(v), (std::vector<std::string>{"ZERO", "MUNICH", "BADCOMMA", "POTSDAM", "EMPTY",
                                                  "HAMBURG", "BERLIN2", "BERLIN1"}));
    // -1 clears the sort column.
    v.SortBy(-1, true);
    EXPECT_EQ(v.SortColumn(), -1);
}

TEST(MountpointView, ColumnsSortWithoutLetterCase)
{
    std::vector<SourceEntry> table = {Entry("bravo", "1", "1", "Zeta", "1"),
                                      Entry("Alpha", "1", "1", "alpha", "0"),
                                      Entry("charlie", "1", "1", "Beta", "1")};
    table[1].m_Format = "CMR+";
    MountpointView v(table, 3);
    // Case is ignored, so Alpha sorts before bravo.
    v.SortBy(kColMountpoint, true);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"Alpha", "bravo", "charlie"}));
    v.SortBy(kColMountpoint, false);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"charlie", "bravo", "Alpha"}));
    // The networks alpha, Beta and Zeta compared without case give Alpha, charlie, bravo.
    v.SortBy(kColNetwork, true);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"Alpha", "charlie", "bravo"}));
    // CMR+ sorts before RTCM 3.2; bravo and charlie tie and keep stream order.
    v.SortBy(kColFormat, true);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"Alpha", "bravo", "charlie"}));
    v.SortBy(kColNeedsPosition, true); // those that need a position first
    EXPECT_EQ(Names(v), (std::vector<std::string>{"bravo", "charlie", "Alpha"}));
    // Index 0 is the table's bravo, and its NMEA flag 1 shows as yes.
    EXPECT_EQ(v.RowText(0), "bravo\tRTCM 3.2\t\xE2\x80\x93\tZeta\tyes");
}

TEST(MountpointView, FilterNarrowsByNameIdentifierFormatNetworkCountry)
{
    std::vector<SourceEntry> table = {Entry("VRS_3_2G", "1", "1", "SAPOS-AdV"),
                                      Entry("AGCMRP", "1", "1", "MNDOT"),
                                      Entry("RTCM_31", "1", "1", "MnDOT")};
    table[1].m_Format = "CMR+";
    table[2].m_Country = "USA";
    table[2].m_Identifier = "RTCM 31 NAD83(2011)";
    MountpointView v(table, 3);
    struct Row {
        const char* legend;
        std::string filter;
        std::vector<std::string> shown;
    };
    // The filter matches a substring, in any case, of any one of mountpoint, identifier, format,
    // network or country; text spanning two fields matches nothing.
    const std::vector<Row> rows = {
        {"empty keeps all", "", {"VRS_3_2G", "AGCMRP", "RTCM_31"}},
        {"name, other case", "vrs", {"VRS_3_2G"}},
        {"partial name", "CMR", {"AGCMRP"}},
        {"identifier", "nad83(2011)", {"RTCM_31"}},
        {"format", "cmr+", {"AGCMRP"}},
        {"network, any case", "MNDOT", {"AGCMRP", "RTCM_31"}},
        {"country", "usa", {"RTCM_31"}},
        {"country of all", "deu", {"VRS_3_2G", "AGCMRP"}},
        {"no match", "xyz", {}},
        {"does not match across fields", "vrs_3_2g vrs", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        v.SetFilter(r.filter);
        EXPECT_EQ(Names(v), r.shown);
        EXPECT_EQ(v.Rows().size(), r.shown.size());
    }
    // The filter keeps the chosen order.
    v.SetFilter("mndot");
    // Sorting after filtering keeps the filter.
    v.SortBy(kColMountpoint, true);
    EXPECT_EQ(Names(v), (std::vector<std::string>{"AGCMRP", "RTCM_31"}));
}

TEST(PositionFile, RoundTripAndDamagedFiles)
{
    TempDir dir;
    const std::string path = ProgramFile(dir.path(), kPositionFileName);
    EXPECT_FALSE(LoadMyPosition(dir.path()).has_value()) << "no file yet";
    // Save returns true, and Load gives back the same numbers.
    ASSERT_TRUE(SaveMyPosition(dir.path(), GeoPoint{-33.8568, 151.2153}));
    const auto back = LoadMyPosition(dir.path());
    ASSERT_TRUE(back.has_value());
    EXPECT_DOUBLE_EQ(back->lat, -33.8568);
    EXPECT_DOUBLE_EQ(back->lon, 151.2153);

    struct Row {
        const char* legend;
        std::string text;
        bool damaged;
    };
    // A file with no position but nothing wrong is left as it is; values out of range or badly
    // written, a missing key, an unknown or repeated key, or binary content marks it damaged.
    const std::vector<Row> rows = {
        {"only the comment: no position, not damaged", "# nothing\n", false},
        {"empty", "", false},
        {"latitude out of range", "latitude=95\nlongitude=10\n", true},
        {"comma as decimal mark", "latitude=41,5\nlongitude=2,25\n", true},
        {"longitude missing", "latitude=41.5\n", true},
        {"unknown key", "latitude=41.5\nlongitude=2.25\naltitude=3\n", true},
        {"repeated key", "latitude=41.5\nlatitude=41.6\nlongitude=2.25\n", true},
        {"binary", std::string("\x00\xff\x13latitude", 11), true},
        {"no equals sign", "latitude 41.5\nlongitude 2.25\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.legend);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << r.text;
        }
        // No row yields a position.
        EXPECT_FALSE(LoadMyPosition(dir.path()).has_value());
        std::string now;
        ASSERT_TRUE(ReadWholeFile(path, now));
        // Damaged files are rewritten, so the next read finds neither damage nor a position; clean
        // ones are left byte for byte.
        if (r.damaged) {
            // Rewritten without a position: read again, it is a clean file.
            EXPECT_NE(now, r.text);
            EXPECT_FALSE(ParsePositionFile(now).damaged);
            EXPECT_FALSE(ParsePositionFile(now).position.has_value());
        } else {
            EXPECT_EQ(now, r.text);
        }
    }
    // Blanks and CR LF line ends, as an editor may leave them, still read.
    const auto hand = ParsePositionFile(" latitude = 41.5 \r\nlongitude=2.25\r\n");
    // Blanks around key and value, and CR LF line ends, still parse.
    EXPECT_FALSE(hand.damaged);
    ASSERT_TRUE(hand.position.has_value());
    EXPECT_DOUBLE_EQ(hand.position->lon, 2.25);
    // No program directory: nothing is read or written.
    EXPECT_FALSE(LoadMyPosition("").has_value());
    EXPECT_FALSE(SaveMyPosition("", GeoPoint{1, 1}));
}

} // namespace

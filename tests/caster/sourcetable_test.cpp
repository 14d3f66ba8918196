// The source-table walk on bytes from memory: which STR records are kept, where the end and
// error tokens stop it, and the real casters' tables against a line-based reading.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "caster/SourceTable.h"

namespace {
using Stop = SourceTableParser::Stop;

struct Row {
    std::string mountpoint, identifier, format, solution, authentication;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{" << r.mountpoint << " | " << r.identifier << " | " << r.format << " | "
              << r.solution << " | " << r.authentication << "}";
}

struct Parsed {
    Stop stop = Stop::None;
    std::vector<Row> rows;
    int count = 0;
    size_t consumed = 0;
};

Parsed Parse(const std::string& bytes)
{
    std::vector<SourceEntry> table;
    int count = -1;
    SourceTableParser p(table, count);
    Parsed out;
    out.consumed = p.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    out.stop = p.Stopped();
    out.count = count;
    EXPECT_EQ(size_t(count), table.size()) << "count and table disagree";
    for (const SourceEntry& e : table)
        out.rows.push_back({e.m_Mountpoint.str(), e.m_Identifier.str(), e.m_Format.str(),
                            e.m_Solution.str(), e.m_Authentication.str()});
    return out;
}

// An STR line with the given mountpoint, identifier, format, solution and authentication and
// plausible values elsewhere.
std::string Str(const std::string& mp, const std::string& id, const std::string& fmt,
                 const std::string& sol = "0", const std::string& auth = "B")
{
    return "STR;" + mp + ";" + id + ";" + fmt + ";1004(1),1006(10);2;GPS+GLO;NET;ESP;40.40;-3.70;1;" +
           sol + ";GEN;none;" + auth + ";N;9600;misc\r\n";
}

// The same stream fed one byte at a time, as the port delivers it.
Parsed ParseBytewise(const std::string& bytes)
{
    std::vector<SourceEntry> table;
    int count = -1;
    SourceTableParser p(table, count);
    Parsed out;
    while (out.consumed < bytes.size() &&
           p.Feed(static_cast<uint8_t>(bytes[out.consumed])) == Stop::None)
        ++out.consumed;
    if (p.Stopped() != Stop::None) ++out.consumed;
    out.stop = p.Stopped();
    out.count = count;
    for (const SourceEntry& e : table)
        out.rows.push_back({e.m_Mountpoint.str(), e.m_Identifier.str(), e.m_Format.str(),
                            e.m_Solution.str(), e.m_Authentication.str()});
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing test data " << path;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A plain reading of the table, line by line, as a person (or awk -F';') would: lines that
// begin with "STR;" and have fields 1 to 15, format beginning with R or C but not RAW.
std::vector<Row> LineReference(const std::string& text)
{
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("STR;", 0) != 0) continue;
        std::vector<std::string> f;
        std::string cur;
        for (char c : line) {
            if (c == ';') {
                f.push_back(cur);
                cur.clear();
            } else {
                cur += c;
            }
        }
        f.push_back(cur);
        // f[0] is "STR"; field k is f[k]. Field 15 needs its closing ";" as well.
        if (f.size() < 17) continue;
        const std::string& fmt = f[3];
        if (fmt.empty() || (fmt[0] != 'R' && fmt[0] != 'C')) continue;
        if (fmt.size() >= 3 && fmt[0] == 'R' && (fmt[1] == 'A' || fmt[1] == 'a') &&
            (fmt[2] == 'W' || fmt[2] == 'w'))
            continue;
        rows.push_back({f[1], f[2], f[3], f[12], f[15]});
    }
    return rows;
}
} // namespace

TEST(SourceTableParser, MadridRecordGivesTheFiveKeptFields)
{
    const std::string line = "STR;RTCM3;Madrid;RTCM 3.0;1004(1);2;GPS;NET;ESP;40.4;-3.7;1;0;GEN;"
                             "none;B;N;9600\r\nENDSOURCETABLE\r\n";
    Parsed p = Parse(line);
    EXPECT_EQ(p.stop, Stop::End);
    ASSERT_EQ(p.count, 1);
    EXPECT_EQ(p.rows[0], (Row{"RTCM3", "Madrid", "RTCM 3.0", "0", "B"}));
}

TEST(SourceTableParser, KeepsOnlyRtcmAndCmrFormatsInStreamOrder)
{
    struct Case {
        const char* legend;
        std::string stream;
        std::vector<std::string> mountpoints; // kept, in order
    };
    const std::vector<Case> cases = {
        {"CAS and NET records only: complete, nothing kept",
         "CAS;caster.example;2101;EX;Org;0;ESP;40.4;-3.7;0.0.0.0;0;http://x\r\n"
         "NET;EXNET;Org;B;N;http://a;http://b;me@x;none\r\nENDSOURCETABLE\r\n",
         {}},
        {"RTCM 3.0 and CMR+ kept",
         Str("A", "a", "RTCM 3.0") + Str("B", "b", "CMR+") + "ENDSOURCETABLE\r\n", {"A", "B"}},
        {"RAW and NMEA dropped; the next kept record takes the slot",
         Str("R1", "r", "RAW") + Str("N1", "n", "NMEA") + Str("K", "k", "RTCM 2.3") +
             "ENDSOURCETABLE\r\n",
         {"K"}},
        {"BINEX between kept records",
         Str("A", "a", "CMRx") + Str("X", "x", "BINEX") + Str("C", "c", "RTCM3") +
             "ENDSOURCETABLE\r\n",
         {"A", "C"}},
        {"an empty format is dropped", Str("E", "e", "") + Str("F", "f", "RTCM3") +
                                           "ENDSOURCETABLE\r\n",
         {"F"}},
        {"RAW begins with R but is raw receiver data: dropped in any letter case",
         Str("R1", "r", "RAW") + Str("R2", "r", "Raw") + Str("R3", "r", "RAW(ubx)") +
             Str("RA", "r", "RA") + "ENDSOURCETABLE\r\n",
         {"RA"}},
        {"RTCA and CMRx kept", Str("T", "t", "RTCA") + Str("X", "x", "CMRx") +
                                   "ENDSOURCETABLE\r\n",
         {"T", "X"}},
        {"format letters are case-sensitive (lower-case rtcm dropped)",
         Str("L", "l", "rtcm3") + Str("U", "u", "RTCM3") + "ENDSOURCETABLE\r\n", {"U"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Parsed p = Parse(c.stream);
        EXPECT_EQ(p.stop, Stop::End);
        std::vector<std::string> got;
        for (const Row& r : p.rows) got.push_back(r.mountpoint);
        EXPECT_EQ(got, c.mountpoints);
    }
}

TEST(SourceTableParser, TokensStopTheWalkAnywhere)
{
    struct Case {
        const char* legend;
        std::string stream;
        Stop stop;
        std::vector<std::string> mountpoints;
        std::string after; // bytes that must be left unread
    };
    const std::string a = Str("A", "a", "RTCM3");
    const std::vector<Case> cases = {
        {"ENDSOURCETABLE in the middle of a record: unfinished record not counted",
         a + "STR;B;b;RTCM3;x;2;GPS;NET;ESP;1;2;1;0;ENDSOURCETABLE", Stop::End, {"A"}, ""},
        {"ENDSOURCETABLE inside a mountpoint name", a + "STR;xENDSOURCETABLEy;b;RTCM3;",
         Stop::End, {"A"}, "y;b;RTCM3;"},
        {"ERROR 5 inside a mountpoint name", a + "STR;MY ERROR 5 MP;id;RTCM3;", Stop::Error5,
         {"A"}, " MP;id;RTCM3;"},
        {"ERROR 5 inside an identifier", a + "STR;MP;ERROR 5;RTCM3;", Stop::Error5, {"A"},
         ";RTCM3;"},
        {"ERROR 4_1 between records", a + "ERROR 4_1\r\n" + a, Stop::Error4_1, {"A"},
         "\r\n" + a},
        {"ERROR 4_2 before anything", "ERROR 4_2\r\n", Stop::Error4_2, {}, "\r\n"},
        {"ERROR 4_3 is not a listing token", "ERROR 4_3\r\n" + a + "ENDSOURCETABLE",
         Stop::End, {"A"}, ""},
        {"a doubled first character hides the token (EENDSOURCETABLE)",
         a + "EENDSOURCETABLE\r\n" + a, Stop::None, {"A", "A"}, ""},
        {"ERROR 4_ followed by 2 after a break is not ERROR 4_2", "ERROR 4_\r\n2\r\n",
         Stop::None, {}, ""},
        {"the error wins over a later end", "ERROR 5ENDSOURCETABLE", Stop::Error5, {},
         "ENDSOURCETABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Parsed p = Parse(c.stream);
        EXPECT_EQ(p.stop, c.stop);
        std::vector<std::string> got;
        for (const Row& r : p.rows) got.push_back(r.mountpoint);
        EXPECT_EQ(got, c.mountpoints);
        EXPECT_EQ(c.stream.substr(p.consumed), c.after);
    }
}

TEST(SourceTableParser, RecordStartMatchesStrWithoutRetryingTheMismatch)
{
    struct Case {
        const char* legend;
        std::string prefix; // bytes before the rest of a kept record
        int kept;
    };
    const std::string rest = "MP;id;RTCM3;4;5;6;7;8;9;10;11;0;13;14;B;16\r\nENDSOURCETABLE";
    const std::vector<Case> cases = {
        {"STR; at a line start", "STR;", 1},
        {"SSTR; does not start a record (the second S resets the match)", "SSTR;", 0},
        {"STSTR; does not start one either", "STSTR;", 0},
        {"xSTR; starts one: STR; is matched anywhere", "xSTR;", 1},
        {"#STR; (a commented line) starts one", "#STR;", 1},
        {"str; in lower case does not", "str;", 0},
        {"STR without the semicolon does not", "STR,", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Parsed p = Parse(c.prefix + rest);
        EXPECT_EQ(p.stop, Stop::End);
        EXPECT_EQ(p.count, c.kept);
        if (c.kept == 1) {
            EXPECT_EQ(p.rows[0], (Row{"MP", "id", "RTCM3", "0", "B"}));
        }
    }
}

TEST(SourceTableParser, FieldsAreCountedBySemicolonsAcrossLines)
{
    // A line short of fields runs into the next: its fields go on counting there, so the
    // next line's "STR;" is text of a dropped field, and the record ends at its 15th ";".
    const std::string stream = "STR;SHORT;short;RTCM3;1004;2;GPS\r\n"
                               "STR;NEXT;next;RTCM3;1004;2;GPS;NET;ESP;1;2;1;1;GEN;none;N;N;0\r\n"
                               "STR;LAST;last;CMR+;x;2;GPS;NET;ESP;1;2;1;0;GEN;none;B;N;0\r\n"
                               "ENDSOURCETABLE\r\n";
    Parsed p = Parse(stream);
    EXPECT_EQ(p.stop, Stop::End);
    // SHORT's field 6 is "GPS\r\nSTR", field 12 NEXT's "GPS", field 15 NEXT's "1"; the rest
    // of NEXT's line lies outside any record, and LAST is read as usual.
    const std::vector<Row> walk = {{"SHORT", "short", "RTCM3", "GPS", "1"},
                                   {"LAST", "last", "CMR+", "0", "B"}};
    EXPECT_EQ(p.rows, walk);
    // A line reading skips the short line and keeps NEXT instead.
    const std::vector<Row> lines = {{"NEXT", "next", "RTCM3", "1", "N"}, walk[1]};
    EXPECT_EQ(LineReference(stream), lines);
}

TEST(SourceTableParser, LongFieldsAreCutAt99CharactersOnACharacterBoundary)
{
    struct Case {
        const char* legend;
        std::string mountpoint;
        std::string kept;
    };
    const std::string a99(99, 'a');
    const std::string e = "\xC3\xA9"; // é, two bytes
    const std::vector<Case> cases = {
        {"99 characters kept whole", a99, a99},
        {"100 characters cut to 99", a99 + "b", a99},
        {"5000 characters cut to 99", std::string(5000, 'm'), std::string(99, 'm')},
        {"a two-byte character across the cut is dropped whole", std::string(98, 'a') + e + "z",
         std::string(98, 'a')},
        {"a two-byte character ending at the cut is kept", std::string(97, 'a') + e + "z",
         std::string(97, 'a') + e},
        {"an empty mountpoint stays empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Parsed p = Parse(Str(c.mountpoint, std::string(300, 'i'), "RTCM3") + "ENDSOURCETABLE");
        ASSERT_EQ(p.count, 1);
        EXPECT_EQ(p.rows[0].mountpoint, c.kept);
        EXPECT_EQ(p.rows[0].identifier, std::string(99, 'i'));
    }
    // Short fields after long ones carry nothing of them.
    Parsed two = Parse(Str(std::string(200, 'x'), "long", "RTCM3") + Str("S", "s", "RTCM3") +
                       "ENDSOURCETABLE");
    ASSERT_EQ(two.count, 2);
    EXPECT_EQ(two.rows[1], (Row{"S", "s", "RTCM3", "0", "B"}));
}

TEST(SourceTableParser, KeepsEveryRecordOfALargeCaster)
{
    std::string stream = "SOURCETABLE 200 OK\r\n";
    for (int i = 0; i < 5000; ++i)
        stream += Str("MP" + std::to_string(i), "id" + std::to_string(i),
                      i % 7 == 3 ? "RAW" : (i % 2 ? "CMR+" : "RTCM 3.2"), i % 2 ? "1" : "0");
    stream += "ENDSOURCETABLE\r\n";
    Parsed p = Parse(stream);
    EXPECT_EQ(p.stop, Stop::End);
    EXPECT_EQ(p.rows, LineReference(stream));
    int raw = 0;
    for (int i = 0; i < 5000; ++i) raw += (i % 7 == 3);
    EXPECT_EQ(p.count, 5000 - raw);
    EXPECT_EQ(p.rows.back().mountpoint, "MP4999");
}

TEST(SourceTableParser, FiveFailedReadsEmptyTheTable)
{
    std::vector<SourceEntry> table;
    int count = 0;
    SourceTableParser p(table, count);
    const std::string a = Str("A", "a", "RTCM3");
    p.Feed(reinterpret_cast<const uint8_t*>(a.data()), a.size());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.FailedRead(), Stop::None) << "failed read " << i + 1;
    EXPECT_EQ(count, 1);
    // Failed reads are never reset by bytes in between.
    p.Feed(reinterpret_cast<const uint8_t*>(a.data()), a.size());
    EXPECT_EQ(count, 2);
    EXPECT_EQ(p.FailedRead(), Stop::Silent);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(p.Feed('E'), Stop::Silent);
}

TEST(SourceTableParser, StartsFromAnEmptyTable)
{
    std::vector<SourceEntry> table(3);
    int count = 3;
    SourceTableParser p(table, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(table.empty());
}

// The casters' tables as they were served, against the line reading. None of the three holds
// a record on which the two readings part (no "#STR;" line, no short STR line, no doubled
// CR, no NMEA/RAW/BINEX record), so the walk must give exactly the line reading's records.
TEST(SourceTableParser, RealCasterTablesMatchALineReading)
{
    struct Case {
        const char* file;
        Stop stop;
        int kept;
        Row first;
    };
    const std::vector<Case> cases = {
        // A caster's own table file: no STR and no end token (the caster adds it when serving).
        {"04-millipede-cas-net-only.txt", Stop::None, 0, {}},
        {"06-gpsd-sapos-adv-v1-headers.txt", Stop::End, 4,
         {"VRS_3_2G", "SAPOS_VRS_3", "RTCM3.1", "1", "B"}},
        {"07-mncors-trimble-pivot-cmr.txt", Stop::End, 13, {"AGCMRP", "AGCMRP", "CMR+", "1", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string text = ReadFile(std::string(TELV_TESTDATA) + "/sourcetables/" + c.file);
        ASSERT_FALSE(text.empty());
        Parsed p = Parse(text);
        EXPECT_EQ(p.stop, c.stop);
        EXPECT_EQ(p.count, c.kept);
        EXPECT_EQ(p.rows, LineReference(text));
        if (c.kept > 0) {
            EXPECT_EQ(p.rows[0], c.first);
        }
    }
    // Served by a caster, the CAS/NET-only table ends with the end token: complete, empty.
    Parsed served =
        Parse(ReadFile(std::string(TELV_TESTDATA) + "/sourcetables/04-millipede-cas-net-only.txt") +
              "ENDSOURCETABLE\r\n");
    EXPECT_EQ(served.stop, Stop::End);
    EXPECT_EQ(served.count, 0);
}

// The quirks of tables met in the field, in one stream, where the walk and a line reading
// part ways; each difference follows from the walk's rules.
TEST(SourceTableParser, QuirkyTableFollowsTheWalkNotTheLines)
{
    const std::string stream =
        "SOURCETABLE 200 OK\r\n"
        "STR;K1;first;RTCM 3.2;1004;2;GPS;NET;ESP;1;2;1;0;GEN;none;B;N;0;\r\n"
        // Commented out by the operator, but "STR;" is matched anywhere: the walk keeps it.
        "#STR;OLD;commented;RTCM 2.3;1;0;GPS;NET;ESP;1;2;0;0;GEN;none;N;N;0\r\n"
        // Formats that are not corrections for a rover.
        "STR;NM;nmea;NMEA;GGA;0;GPS;NET;ESP;1;2;0;0;GEN;none;N;N;0\r\n"
        "STR;RW;raw;RAW;x;0;GPS;NET;ESP;1;2;0;0;GEN;none;N;N;0\r\n"
        "STR;BX;binex;BINEX;x;0;GPS;NET;ESP;1;2;0;0;GEN;none;N;N;0\r\n"
        // Doubled carriage return: bytes outside any record.
        "STR;K2;second;CMR+;x;2;GPS;NET;ESP;1;2;1;1;GEN;none;N;N;0\r\r\n"
        "ENDSOURCETABLE\r\r\n";
    Parsed p = Parse(stream);
    EXPECT_EQ(p.stop, Stop::End);
    const std::vector<Row> walk = {{"K1", "first", "RTCM 3.2", "0", "B"},
                                   {"OLD", "commented", "RTCM 2.3", "0", "N"},
                                   {"K2", "second", "CMR+", "1", "N"}};
    EXPECT_EQ(p.rows, walk);
    // The line reading differs by the commented line only.
    std::vector<Row> lines = LineReference(stream);
    std::vector<Row> walkWithoutCommented = {walk[0], walk[2]};
    EXPECT_EQ(lines, walkWithoutCommented);
}

// Feeding from memory skips runs of bytes in one go; it must walk exactly as byte by byte.
TEST(SourceTableParser, BlockFeedingWalksLikeByteFeeding)
{
    const std::string pieces[] = {"STR;", ";", ";;;;", "E", "EN", "ENDSOURCETABLE", "ENDSOURCE",
                                  "ERROR 5", "ERROR 4_", "ERROR 4_1", "ERROR 4_2", "RTCM 3",
                                  "CMR+", "RAW", "S", "ST", "\r\n", "\xC3\xA9", "B", "N", "0",
                                  Str("MP", "id", "RTCM 3.1"), Str("C", "c", "CMRx", "1", "N"),
                                  Str("EMP", "ERRORS", "RTCM3"), Str("R", "r", "RAW")};
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<std::string> streams;
    for (int k = 0; k < 3000; ++k) {
        std::string s;
        const int parts = int(next() % 200);
        for (int i = 0; i < parts; ++i) {
            const uint32_t r = next() % 12;
            if (r == 0) s += std::string(next() % 250, char('a' + next() % 26));
            else if (r < 5) s += pieces[21 + next() % 4]; // whole records
            else s += pieces[next() % 21];
        }
        streams.push_back(s);
    }
    for (const char* f : {"04-millipede-cas-net-only.txt", "06-gpsd-sapos-adv-v1-headers.txt",
                          "07-mncors-trimble-pivot-cmr.txt"})
        streams.push_back(ReadFile(std::string(TELV_TESTDATA) + "/sourcetables/" + f));
    int stopped = 0, kept = 0;
    for (size_t k = 0; k < streams.size(); ++k) {
        const Parsed block = Parse(streams[k]);
        const Parsed bytes = ParseBytewise(streams[k]);
        ASSERT_EQ(block.stop, bytes.stop) << "stream " << k;
        ASSERT_EQ(block.consumed, bytes.consumed) << "stream " << k;
        ASSERT_EQ(block.rows, bytes.rows) << "stream " << k;
        stopped += block.stop != Stop::None;
        kept += block.count;
    }
    // The generated streams reach every path: stops and kept records both occur.
    EXPECT_GT(stopped, 100);
    EXPECT_GT(kept, 100);
}

// The source-table walk on arbitrary bytes: fed in blocks (the fast path) and byte by byte
// (as from the port), with failed reads where the input says so, it must agree, stay within
// its buffers and keep only records that look kept; a kept position is a place on the earth.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "caster/Mountpoints.h"
#include "caster/SourceTable.h"

namespace {
void Check(bool ok)
{
    if (!ok) std::abort();
}

bool SameEntry(const SourceEntry& a, const SourceEntry& b)
{
    return a.m_Mountpoint == b.m_Mountpoint && a.m_Identifier == b.m_Identifier &&
           a.m_Format == b.m_Format && a.m_Solution == b.m_Solution &&
           a.m_Authentication == b.m_Authentication && a.m_FormatDetails == b.m_FormatDetails &&
           a.m_NavSystem == b.m_NavSystem && a.m_Network == b.m_Network &&
           a.m_Country == b.m_Country && a.m_Latitude == b.m_Latitude &&
           a.m_Longitude == b.m_Longitude && a.m_Nmea == b.m_Nmea && a.m_Bitrate == b.m_Bitrate;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Byte 0xFF stands for a read that brought nothing in the byte-wise walk; the block walk
    // sees the same bytes without those reads, so the two agree while fewer than five came.
    std::vector<SourceEntry> blockTable, byteTable;
    int blockCount = 0, byteCount = 0;
    SourceTableParser block(blockTable, blockCount);
    SourceTableParser bytes(byteTable, byteCount);

    std::vector<uint8_t> plain;
    plain.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF) {
            bytes.FailedRead();
        } else {
            plain.push_back(data[i]);
            bytes.Feed(data[i]);
        }
        if (bytes.Stopped() != SourceTableParser::Stop::None) break;
    }
    // Odd-sized blocks reach every place where a run can be cut.
    size_t off = 0;
    const size_t step = size > 0 ? 1 + data[0] % 61 : 1;
    while (off < plain.size() && block.Stopped() == SourceTableParser::Stop::None) {
        const size_t n = std::min(step, plain.size() - off);
        off += block.Feed(plain.data() + off, n);
    }

    Check(size_t(byteCount) == byteTable.size());
    Check(size_t(blockCount) == blockTable.size());
    if (bytes.Stopped() != SourceTableParser::Stop::Silent) {
        Check(block.Stopped() == bytes.Stopped());
        Check(blockCount == byteCount);
        for (size_t i = 0; i < blockTable.size(); ++i) Check(SameEntry(blockTable[i], byteTable[i]));
    } else {
        Check(byteCount == 0);
    }
    for (const SourceEntry& e : blockTable) {
        const char* f = e.m_Format.c_str();
        Check(f[0] == 'R' || f[0] == 'C');
        Check(e.m_Mountpoint.size() <= 99 && e.m_Identifier.size() <= 99 && e.m_Format.size() <= 99 &&
              e.m_Solution.size() <= 99 && e.m_Authentication.size() <= 99 &&
              e.m_FormatDetails.size() <= 99 && e.m_Bitrate.size() <= 99);
        // A record's position is either none or a place on the earth.
        if (const auto p = RecordPosition(e)) {
            Check(p->lat >= -90 && p->lat <= 90 && p->lon >= -180 && p->lon <= 180);
            const double km = GreatCircleKm(*p, GeoPoint{41.39, 2.17});
            Check(km >= 0 && km <= 20016);
        }
    }
    return 0;
}

#include "caster/SourceTable.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "link/Commands.h"
#include "link/Link.h"
#include "platform/SerialPort.h"
#include "platform/DebugOut.h"
#include "platform/Text.h"
#include "session/ExchangeProgress.h"
#include "ui/Backend.h"
#include "ui/Dialog.h"

namespace {
constexpr size_t kKept = SourceTableParser::kFieldCapacity - 1;
constexpr int kListRetries = 1;
constexpr int kListBudget = 512;
constexpr int kClosingBudget = 128;
constexpr int kClosingPauseMs = 1000;
// The window stays drawn during a long listing without a repaint per record.
constexpr int64_t kRepaintEveryMs = 250;
// A stream that never ends its table (a caster sending data, a stale link) is given up far
// above any real table: 130 kB is a large one, a few thousand records the most seen.
constexpr uint64_t kMaxTableBytes = 16u << 20;
constexpr int64_t kMaxTableMs = 30 * 60 * 1000;
constexpr int kMaxTableRecords = 50000;
constexpr uint64_t kClockEveryBytes = 4096; // a power of two

// A mismatching byte sends the match back to the start without being tried as a first
// character: the modem's matcher works that way, and the tables depend on it.
inline void Match(size_t& p, std::string_view token, uint8_t c)
{
    p = (c == static_cast<uint8_t>(token[p])) ? p + 1 : 0;
}
// RTCM (and RTCA) formats begin with "R", CMR formats with "C". "RAW" begins with "R" too but
// is a receiver's raw data, not corrections a rover can use.
inline bool CorrectionFormat(const char* f)
{
    if (f[0] == 'C') return true;
    if (f[0] != 'R') return false;
    return !((f[1] | 0x20) == 'a' && (f[2] | 0x20) == 'w');
}

// First index from j on whose byte is a or b, n when none: eight bytes at a time (a word
// holds a match when one of its bytes xor the pattern is zero), then byte by byte.
inline size_t FindEither(const uint8_t* d, size_t j, size_t n, uint8_t a, uint8_t b)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    const uint64_t pa = kOnes * a, pb = kOnes * b;
    while (j + 8 <= n) {
        uint64_t w;
        std::memcpy(&w, d + j, 8);
        const uint64_t xa = w ^ pa, xb = w ^ pb;
        if ((((xa - kOnes) & ~xa) | ((xb - kOnes) & ~xb)) & kHighs) break;
        j += 8;
    }
    while (j < n && d[j] != a && d[j] != b) ++j;
    return j;
}
} // namespace

SourceTableParser::SourceTableParser(std::vector<SourceEntry>& table, int& count)
    : table_(table), count_(count)
{
    table_.clear();
    count_ = 0;
}

char* SourceTableParser::FieldBuffer(int field)
{
    switch (field) {
    case 1: return scratch_.m_Mountpoint.data();
    case 2: return scratch_.m_Identifier.data();
    case 3: return scratch_.m_Format.data();
    case 4: return scratch_.m_FormatDetails.data();
    case 6: return scratch_.m_NavSystem.data();
    case 7: return scratch_.m_Network.data();
    case 8: return scratch_.m_Country.data();
    case 9: return scratch_.m_Latitude.data();
    case 10: return scratch_.m_Longitude.data();
    case 11: return scratch_.m_Nmea.data();
    case 12: return scratch_.m_Solution.data();
    case 15: return scratch_.m_Authentication.data();
    default: return nullptr;
    }
}

namespace {
// Ends a field of len bytes in buf: cut at 99 bytes, backing off to the start of a character
// split by the cut (first_dropped is the byte past the cut).
void Terminate(char* buf, size_t len, uint8_t first_dropped)
{
    size_t n = len;
    if (n > kKept) {
        n = kKept;
        auto at = [&](size_t k) {
            return static_cast<uint8_t>(k == kKept ? first_dropped : buf[k]);
        };
        while (n > 0 && (at(n) & 0xC0) == 0x80) --n;
    }
    buf[n] = '\0';
}
} // namespace

void SourceTableParser::EndField()
{
    if (buf_) Terminate(buf_, pos_, first_dropped_);
    switch (field_) {
    case 1: ++mountpoints_; break;
    case 3:
        if (!CorrectionFormat(buf_)) in_record_ = false;
        break;
    case 15:
        table_.push_back(scratch_);
        ++count_;
        // Fee and bitrate follow on the line, outside the record.
        tail_field_ = 16;
        tail_pos_ = 0;
        break;
    default: break;
    }
    ++field_;
    pos_ = 0;
    if (field_ == 16) in_record_ = false;
    buf_ = in_record_ ? FieldBuffer(field_) : nullptr;
}

// The bitrate (field 17) of the record just kept, read after the record as before: the walk
// that decides what is kept does not change. A line end ends it, as does a new record.
bool SourceTableParser::TailByte(uint8_t c)
{
    if (c == '\r' || c == '\n') {
        tail_field_ = 0;
        return false;
    }
    if (c == ';') {
        tail_pos_ = 0;
        if (++tail_field_ > 17) {
            tail_field_ = 0;
            return true;
        }
        return false;
    }
    if (tail_field_ != 17) return false;
    char* buf = table_.back().m_Bitrate.data();
    if (tail_pos_ < kKept) {
        buf[tail_pos_] = static_cast<char>(c);
        buf[tail_pos_ + 1] = '\0';
    } else if (tail_pos_ == kKept) {
        Terminate(buf, tail_pos_ + 1, c);
    }
    ++tail_pos_;
    return false;
}

SourceTableParser::Stop SourceTableParser::Feed(uint8_t c)
{
    if (stop_ != Stop::None) return stop_;
    bool bitrateEnded = false;
    if (in_record_) {
        if (c == ';') {
            EndField();
        } else if (buf_) {
            if (pos_ < kKept) buf_[pos_] = static_cast<char>(c);
            else if (pos_ == kKept) first_dropped_ = c;
            ++pos_;
        }
    } else {
        if (tail_field_) bitrateEnded = TailByte(c);
        Match(pos_, Tok::kStr, c);
    }
    Match(end_, Tok::kEndSourceTable, c);
    Match(e41_, Tok::kError4_1, c);
    Match(e42_, Tok::kError4_2, c);
    Match(e5_, Tok::kError5, c);

    if (!in_record_ && pos_ == Tok::kStr.size()) {
        // A record that follows a bitrate without a line end: its "STR" went into the bitrate.
        if (bitrateEnded) {
            FixedText<kFieldCapacity>& rate = table_.back().m_Bitrate;
            const std::string_view v = rate.view();
            if (v.size() >= 3 && v.substr(v.size() - 3) == "STR") rate = v.substr(0, v.size() - 3);
        }
        tail_field_ = 0;
        in_record_ = true;
        field_ = 1;
        pos_ = 0;
        buf_ = FieldBuffer(1);
    }
    if (e41_ == Tok::kError4_1.size()) stop_ = Stop::Error4_1;
    else if (e42_ == Tok::kError4_2.size()) stop_ = Stop::Error4_2;
    else if (e5_ == Tok::kError5.size()) stop_ = Stop::Error5;
    else if (end_ == Tok::kEndSourceTable.size()) stop_ = Stop::End;
    return stop_;
}

// Same walk as byte by byte, faster: while no token is partly matched, runs of bytes that
// cannot start a token, a record or a field end are skipped or stored in one go.
size_t SourceTableParser::Feed(const uint8_t* data, size_t n)
{
    size_t i = 0;
    while (i < n && stop_ == Stop::None) {
        if ((end_ | e41_ | e42_ | e5_) == 0) {
            size_t j = i;
            if (!in_record_) {
                if (pos_ == 0 && tail_field_ == 0) j = FindEither(data, j, n, 'S', 'E');
            } else if (!buf_) {
                j = FindEither(data, j, n, ';', 'E');
            } else {
                j = FindEither(data, j, n, ';', 'E');
                const size_t run = j - i;
                if (run > 0) {
                    if (pos_ < kKept) {
                        const size_t take = std::min(run, kKept - pos_);
                        std::memcpy(buf_ + pos_, data + i, take);
                        if (take < run) first_dropped_ = data[i + take];
                    } else if (pos_ == kKept) {
                        first_dropped_ = data[i];
                    }
                    pos_ += run;
                }
            }
            i = j;
            if (i == n) break;
            // A field's end while no token is under way moves no token position.
            if (in_record_ && data[i] == ';') {
                EndField();
                ++i;
                continue;
            }
        }
        Feed(data[i++]);
    }
    return i;
}

SourceTableParser::Stop SourceTableParser::FailedRead()
{
    if (stop_ != Stop::None) return stop_;
    if (++failed_ >= kMaxFailedReads) {
        table_.clear();
        count_ = 0;
        stop_ = Stop::Silent;
    }
    return stop_;
}

CursorBreak::~CursorBreak()
{
    if (lowered_) CurrentBackend().SetWaitCursor(true);
}

void CursorBreak::Lower()
{
    if (lowered_) return;
    lowered_ = true;
    CurrentBackend().SetWaitCursor(false);
}

namespace {
using Stop = SourceTableParser::Stop;

// Reads until the table ends or fails; show is told how far it got a few times a second.
Stop ReadTable(DeviceSession& s, SourceTableParser& parser,
               const std::function<void(const FetchProgress&)>& show)
{
    LinkContext& ctx = s.m_Link;
    Clock& clock = ctx.Time();
    const int64_t started = clock.NowMs();
    FetchProgress progress;
    progress.baud = BaudRateOf(s.m_BaudIndex);
    int64_t painted_at = started;
    uint64_t painted = parser.MountpointsSeen();
    const auto report = [&](int64_t now) {
        progress.kept = s.m_SourceCount;
        progress.elapsedMs = now - started;
        if (show) show(progress);
    };
    for (;;) {
        uint8_t b = 0;
        const bool got = ReadByteWithRetry(ctx, b);
        if (got) ++progress.bytes;
        const Stop stop = got ? parser.Feed(b) : parser.FailedRead();
        if (stop != Stop::None) {
            report(clock.NowMs());
            return stop;
        }
        if (progress.bytes > kMaxTableBytes || s.m_SourceCount > kMaxTableRecords) {
            DebugOut::Write("LIST: table too long, given up\r\n");
            report(clock.NowMs());
            return Stop::TooLong;
        }
        // The clock is asked only when something may have changed, not once a byte: a new
        // record, a read that waited, or every few kilobytes of a stream without records.
        const bool newRecord = parser.MountpointsSeen() != painted;
        if (!newRecord && got && (progress.bytes & (kClockEveryBytes - 1)) != 0) continue;
        const int64_t now = clock.NowMs();
        if (now - started > kMaxTableMs) {
            DebugOut::Write("LIST: table too long, given up\r\n");
            report(now);
            return Stop::TooLong;
        }
        if (newRecord && now - painted_at >= kRepaintEveryMs) {
            report(now);
            painted_at = now;
            painted = parser.MountpointsSeen();
        }
    }
}

// The modem's closing lines of a listing; what they say only reaches the debug output.
void ConsumeClosingLines(LinkContext& ctx)
{
    DebugOut::Write("LIST: Waiting for SHUTDOWN...\r\n");
    DebugOut::Write(ExpectTokenN(ctx, Tok::kShutdown, kClosingBudget)
                        ? "LIST: SHUTDOWN Found!!\r\n"
                        : "LIST: SHUTDOWN Not Found!!\r\n");
    ctx.Time().Sleep(kClosingPauseMs);
    DebugOut::Write("LIST: Waiting for <OK...\r\n");
    DebugOut::Write(ExpectTokenN(ctx, Tok::kOk, kClosingBudget) ? "LIST: OK Found!!\r\n"
                                                                : "LIST: OK Not Found!!\r\n");
}

const char* FailureText(Stop stop)
{
    switch (stop) {
    case Stop::Error4_1: return CasterMsg::kNotResponding;
    case Stop::Error4_2: return CasterMsg::kNotAuthorized;
    case Stop::Error5: return CasterMsg::kConnectionError;
    default: return "Error 2";
    }
}
} // namespace

std::string ReceiveSourceTable(DeviceSession& s, CursorBreak& normal,
                               const std::function<void(const FetchProgress&)>& show)
{
    LinkContext& ctx = s.m_Link;
    SourceTableParser parser(s.m_Source, s.m_SourceCount);

    std::string list_line;
    {
        const CasterConfig& cfg = s.m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        if (!e) {
            normal.Lower();
            return CasterMsg::kNoCaster;
        }
        list_line = Cmd::ListLine(e->m_Version.view(), e->m_Address.view(), e->m_Port.view(),
                                  e->m_User.view(), e->m_Password.view());
    }

    if (!CommandExpect(ctx, Tok::kSignalOff, Cmd::kSignalOff)) {
        normal.Lower();
        return "Error 1";
    }

    Stop stop = Stop::None;
    if (CommandExpectEither(ctx, list_line, Tok::kCmdOk, Tok::kCmdError, kListRetries,
                            kListBudget) == 1) {
        DebugOut::Write("CMD_OK received\r\n");
        DebugOut::Write("Waiting for SOURCETABLE\r\n");
        stop = ReadTable(s, parser, show);
    } else {
        DebugOut::Write("CMD_ERROR received or TIMEOUT\r\n");
    }
    normal.Lower();

    if (stop == Stop::End) {
        ConsumeClosingLines(ctx);
        return "";
    }
    return FailureText(stop);
}

bool FetchSourceTable(DeviceSession& s, Dialog* owner, CursorBreak* cursor)
{
    CursorBreak own;
    CursorBreak& normal = cursor ? *cursor : own;
    std::string caster;
    {
        const CasterConfig& cfg = s.m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        if (!e) {
            normal.Lower();
            ShowMessage(owner, CasterMsg::kNoCaster, CasterMsg::kError);
            return false;
        }
        caster = e->m_Name.str();
    }

    std::string failure;
    RunExchange(owner, "Receiving the source table of " + caster + "...",
                [&](ExchangeProgress& window) {
                    failure = ReceiveSourceTable(s, normal, [&](const FetchProgress& p) {
                        window.SetText(IDC_PROGRESS_COUNT, ProgressCountLine(p));
                        window.SetText(IDC_PROGRESS_RATE, ProgressRateLine(p));
                        if (owner) owner->Repaint();
                    });
                });
    if (failure.empty()) return true;
    ShowMessage(owner, failure, CasterMsg::kError);
    return false;
}

std::string ProgressCountLine(const FetchProgress& p)
{
    return Text::Format("Mountpoints kept: %d", p.kept);
}

std::string ProgressRateLine(const FetchProgress& p)
{
    return Text::Format("Received %.1f kB in %lld s at %d bit/s", double(p.bytes) / 1000.0,
                        static_cast<long long>(p.elapsedMs / 1000), p.baud);
}

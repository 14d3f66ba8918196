#include "link/Link.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <string>

#include "link/Commands.h"
#include "platform/DebugOut.h"

namespace
{

constexpr int kEmptyReads = 5;
constexpr int kTokenBudget = 500;
constexpr int kLongBudget = 2048;
constexpr int kShortCaptureBudget = 500;
constexpr int kConnectBudget = 512;
constexpr int kConnectEmptyReads = 120; // a minute of silence while the caster answers
constexpr int kOtapBudget = 500;
constexpr int kOtapEmptyReads = 240; // two minutes of silence while the engine downloads
constexpr int kLinePauseMs = 300;
constexpr int kByteRetryReads = 5;
constexpr int kByteRetryPauseMs = 1000;
constexpr int kDrainSettleMs = 50;
constexpr int kDrainBlock = 1024;
constexpr int kDrainStreamingAbove = 64;
// A device that never stops streaming must not hold the caller for ever (the window thread
// drains before some commands).
constexpr int64_t kDrainLimitMs = 10000;
constexpr int kExpectAttempts = 6;

constexpr size_t kRxLineLimit = 512; // a streamed table's longest lines are cut there

std::atomic<int> g_rxWatchers{0};

void KeepReceived(LinkContext& ctx, uint8_t b)
{
    if (g_rxWatchers.load(std::memory_order_relaxed) <= 0) {
        if (!ctx.rxLine.empty()) ctx.rxLine.clear(); // a watch ended mid-line
        return;
    }
    if (b != '\n' && ctx.rxLine.size() < kRxLineLimit) {
        if (b != '\r') ctx.rxLine.push_back(char(b));
        return;
    }
    if (!ctx.rxLine.empty()) DebugOut::Write("RX: " + ctx.rxLine + "\r\n");
    ctx.rxLine.clear();
    if (b != '\n' && b != '\r') ctx.rxLine.push_back(char(b));
}

// A reply read only up to its token leaves the rest of its line to the purge of the next
// exchange: what came of it is a line of its own.
void EndReceivedLine(LinkContext& ctx)
{
    if (ctx.rxLine.empty()) return;
    if (g_rxWatchers.load(std::memory_order_relaxed) > 0)
        DebugOut::Write("RX: " + ctx.rxLine + "\r\n");
    ctx.rxLine.clear();
}

// One byte per read call, so each byte is one unit of the read budget. -1: empty read.
int ReadOne(LinkContext& ctx)
{
    if (!ctx.port) return -1;
    uint8_t b = 0;
    if (ctx.port->Read(&b, 1) != 1) return -1;
    KeepReceived(ctx, b);
    return b;
}

// Per-byte matching: a byte that breaks a partial match resets it and is not tried again as
// the token's first character (so "<<OK" does not contain "<OK" for this matcher).
struct TokenMatch {
    std::string_view token;
    size_t pos = 0;

    // True when this byte completes the token; the match then starts over.
    bool Feed(uint8_t b)
    {
        if (token.empty()) return false;
        if (static_cast<uint8_t>(token[pos]) == b)
            ++pos;
        else
            pos = 0;
        if (pos < token.size()) return false;
        pos = 0;
        return true;
    }
};

constexpr int kGoOn = -1;

// Runs reads until onByte gives a result, the budget is spent (0) or the empty-read
// allowance runs out (0).
template <class OnByte> int RunReads(LinkContext& ctx, int budget, int emptyReads, OnByte onByte)
{
    int empties = emptyReads;
    for (int i = 0; i < budget; ++i) {
        const int b = ReadOne(ctx);
        if (b < 0) {
            if (--empties <= 0) return 0;
            continue;
        }
        const int r = onByte(static_cast<uint8_t>(b));
        if (r != kGoOn) return r;
    }
    return 0;
}

// The first token completed, by its 1-based place in the list; all positions move on each
// byte before any is tested, so the list order decides between tokens ending together.
template <size_t N>
int ExpectAny(LinkContext& ctx, const std::array<std::string_view, N>& tokens, int budget,
              int emptyReads)
{
    if (budget <= 0) return 0;
    std::array<TokenMatch, N> m;
    for (size_t i = 0; i < N; ++i)
        m[i].token = tokens[i];
    return RunReads(ctx, budget, emptyReads, [&](uint8_t b) {
        std::array<bool, N> done{};
        for (size_t i = 0; i < N; ++i)
            done[i] = m[i].Feed(b);
        for (size_t i = 0; i < N; ++i)
            if (done[i]) return int(i + 1);
        return kGoOn;
    });
}

// Captures what follows the token up to the "<OK\r\n" that ends the reply. The destination
// changes only when a reply was captured, so a failed query leaves the last good value.
int Capture(LinkContext& ctx, std::string_view token, char* dest, size_t capacity, int budget,
            bool skipNul)
{
    const size_t room = capacity > 0 ? capacity - 1 : 0;
    std::string text; // the first `room` captured bytes
    size_t k = 0;     // captured bytes counted, stored or not
    bool capturing = false;
    TokenMatch start{token};
    TokenMatch end{Tok::kOkLine};
    return RunReads(ctx, budget, kEmptyReads, [&](uint8_t b) {
        if (capturing && !(skipNul && b == 0)) {
            if (k < room) text.push_back(char(b));
            ++k;
        }
        if (start.Feed(b)) {
            capturing = true; // a second occurrence starts the capture again
            k = 0;
            text.clear();
        }
        if (!end.Feed(b)) return kGoOn;
        if (k <= Tok::kOkLine.size()) return 0; // only the marker, or no token before it
        if (capacity > 0 && dest) {
            const size_t n = std::min(k - Tok::kOkLine.size(), room);
            std::copy_n(text.data(), n, dest);
            dest[n] = '\0';
        }
        return 1;
    });
}

bool StopRequested(LinkContext& ctx)
{
    return ctx.Stopping();
}

// m_Reading around an exchange, with its debug lines, and the one purge it makes.
class ReadingScope
{
  public:
    explicit ReadingScope(LinkContext& ctx) : ctx_(ctx)
    {
        EndReceivedLine(ctx_);
        ctx_.m_Reading = 1;
        DebugOut::Write("m_Reading=TRUE\r\n");
        if (ctx_.port) ctx_.port->PurgeInput();
    }
    ~ReadingScope()
    {
        ctx_.m_Reading = 0;
        DebugOut::Write("m_Reading=FALSE\r\n");
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

  private:
    LinkContext& ctx_;
};

// Attempts of SendLine + step until the step succeeds, the attempts are spent or the session
// stops. attempts <= 0: no bound.
template <class Step>
int Attempts(LinkContext& ctx, std::string_view command, int attempts, Step step)
{
    ReadingScope reading(ctx);
    int result = 0;
    for (int n = 0; n < attempts; ++n) {
        if (n > 0 && StopRequested(ctx)) break;
        SendLine(ctx, command);
        result = step();
        if (result != 0) break;
    }
    return result;
}

} // namespace

void WatchReceivedLines(bool on)
{
    if (on)
        ++g_rxWatchers;
    else
        --g_rxWatchers;
}

bool ReceivedLinesWatched()
{
    return g_rxWatchers.load() > 0;
}

int OpenPort(LinkContext& ctx, int comNumber, int baudIndex)
{
    if (!ctx.port) return 0;
    if (ctx.port->Open(comNumber, baudIndex)) return 1;
    DebugOut::Writef("OpenPort COM%d: %s\r\n", comNumber, ctx.port->LastErrorText().c_str());
    return 0;
}

void ClosePort(LinkContext& ctx)
{
    if (ctx.port) ctx.port->Close();
}

int DrainInput(LinkContext& ctx)
{
    Clock& clock = ctx.Time();
    const auto stop = [&] { return StopRequested(ctx); };
    if (!clock.SleepUnless(kDrainSettleMs, stop) || !ctx.port) return 1;
    EndReceivedLine(ctx);
    ctx.port->PurgeInput();
    if (!clock.SleepUnless(kDrainSettleMs, stop)) return 1;
    uint8_t block[kDrainBlock];
    const int64_t started = clock.NowMs();
    while (!StopRequested(ctx) && clock.NowMs() - started < kDrainLimitMs) {
        if (ctx.port->Read(block, kDrainBlock) <= kDrainStreamingAbove) break;
    }
    return 1;
}

void SendLine(LinkContext& ctx, std::string_view line)
{
    EndReceivedLine(ctx);
    const bool ok = ctx.port && ctx.port->Write(line.data(), line.size());
    DebugOut::Write(std::string(ok ? "OK CMD: " : "ERROR CMD: ").append(line));
    ctx.Time().SleepUnless(kLinePauseMs, [&] { return StopRequested(ctx); });
}

int ExpectToken(LinkContext& ctx, std::string_view token)
{
    return ExpectTokenN(ctx, token, kTokenBudget);
}

int ExpectTokenN(LinkContext& ctx, std::string_view token, int budget)
{
    return ExpectAny(ctx, std::array<std::string_view, 1>{token}, budget, kEmptyReads);
}

int ExpectEither(LinkContext& ctx, std::string_view a, std::string_view b, int budget)
{
    return ExpectAny(ctx, std::array<std::string_view, 2>{a, b}, budget, kEmptyReads);
}

int CaptureReply(LinkContext& ctx, std::string_view token, char* dest, size_t capacity)
{
    return Capture(ctx, token, dest, capacity, kLongBudget, false);
}

int CaptureReplyShort(LinkContext& ctx, std::string_view token, char* dest, size_t capacity)
{
    return Capture(ctx, token, dest, capacity, kShortCaptureBudget, true);
}

int ExpectOtapOutcome(LinkContext& ctx)
{
    static constexpr std::array<std::string_view, 5> kTokens = {
        Tok::kOtap, Tok::kRebootNow, Tok::kOperationFailed, Tok::kErrorColon,
        Tok::kTransferFinished};
    return ExpectAny(ctx, kTokens, kOtapBudget, kOtapEmptyReads);
}

int ExpectConnectOutcome(LinkContext& ctx)
{
    static constexpr std::array<std::string_view, 5> kTokens = {
        Tok::kOk, Tok::kError4_1, Tok::kError4_2, Tok::kError4_3, Tok::kError5};
    return ExpectAny(ctx, kTokens, kConnectBudget, kConnectEmptyReads);
}

int ReadByteWithRetry(LinkContext& ctx, uint8_t& byte)
{
    for (int i = 0; i < kByteRetryReads; ++i) {
        const int b = ReadOne(ctx);
        if (b >= 0) {
            byte = static_cast<uint8_t>(b);
            return 1;
        }
        // A stopping session has cancelled the port: no byte will come, do not wait for one.
        if (!ctx.Time().SleepUnless(kByteRetryPauseMs, [&] { return StopRequested(ctx); }))
            return 0;
    }
    return 0;
}

int CommandExpect(LinkContext& ctx, std::string_view token, std::string_view command)
{
    return Attempts(ctx, command, kExpectAttempts, [&] { return ExpectToken(ctx, token); });
}

int CommandExpectN(LinkContext& ctx, std::string_view token, std::string_view command, int retries,
                   int maxAttempts)
{
    int attempts = retries > 0 ? retries + 1 : 1;
    if (retries == 0) {
        if (maxAttempts > 0)
            attempts = maxAttempts;
        else
            DebugOut::Write("CommandExpectN: repeat without a bound, sent once\r\n");
    }
    return Attempts(ctx, command, attempts, [&] { return ExpectTokenN(ctx, token, kLongBudget); });
}

int CommandExpectEither(LinkContext& ctx, std::string_view command, std::string_view a,
                        std::string_view b, int retries, int budget)
{
    return Attempts(ctx, command, std::max(retries, 0) + 1,
                    [&] { return ExpectEither(ctx, a, b, budget); });
}

int CommandQuery(LinkContext& ctx, std::string_view command, std::string_view token, char* dest,
                 size_t capacity, int retries)
{
    if (retries <= 0)
        return Attempts(ctx, command, 1, [&] { return CaptureReply(ctx, token, dest, capacity); });
    return Attempts(ctx, command, retries + 1,
                    [&] { return CaptureReplyShort(ctx, token, dest, capacity); });
}

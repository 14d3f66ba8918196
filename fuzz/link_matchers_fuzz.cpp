// Feeds arbitrary modem output, with pauses, through a memory port into the capture and
// multi-token matchers, and checks each result against a plain model of the matching rules.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/Commands.h"
#include "link/Link.h"
#include "sim/MemoryPort.h"

namespace
{

constexpr int kNoByte = -1; // an empty read

// The stream as the matcher's reads will see it: bytes and empty reads, then silence.
struct Reads {
    std::vector<int> events;
    int At(size_t i) const { return i < events.size() ? events[i] : kNoByte; }
};

// Plain model of one token: the text matched so far must stay a prefix of the token; a byte
// that breaks it clears it and is not tried again.
struct ModelToken {
    std::string token;
    std::string seen;
    bool Step(char c)
    {
        if (token.empty()) return false;
        std::string next = seen + c;
        if (token.compare(0, next.size(), next) == 0)
            seen = std::move(next);
        else
            seen.clear();
        if (seen != token) return false;
        seen.clear();
        return true;
    }
};

int ModelExpect(const Reads& r, const std::vector<std::string>& tokens, int budget, int emptyReads)
{
    std::vector<ModelToken> m;
    for (const std::string& t : tokens)
        m.push_back({t, {}});
    int empties = 0;
    for (int i = 0; i < budget; ++i) {
        const int e = r.At(size_t(i));
        if (e == kNoByte) {
            if (++empties == emptyReads) return 0;
            continue;
        }
        std::vector<bool> done;
        for (ModelToken& t : m)
            done.push_back(t.Step(char(e)));
        for (size_t k = 0; k < done.size(); ++k)
            if (done[k]) return int(k + 1);
    }
    return 0;
}

// Returns the result and, on success, the text the destination must hold.
int ModelCapture(const Reads& r, const std::string& token, size_t capacity, int budget,
                 bool skipNul, std::string& text)
{
    ModelToken start{token, {}};
    ModelToken end{"<OK\r\n", {}};
    std::string captured; // everything since the token, nothing dropped
    bool capturing = false;
    int empties = 0;
    for (int i = 0; i < budget; ++i) {
        const int e = r.At(size_t(i));
        if (e == kNoByte) {
            if (++empties == 5) return 0;
            continue;
        }
        const char c = char(e);
        if (capturing && !(skipNul && c == '\0')) captured.push_back(c);
        if (start.Step(c)) {
            capturing = true;
            captured.clear();
        }
        if (!end.Step(c)) continue;
        if (captured.size() <= 5) return 0;
        text = captured.substr(0, captured.size() - 5);
        if (capacity > 0 && text.size() > capacity - 1) text.resize(capacity - 1);
        return 1;
    }
    return 0;
}

// The modem's output from the fuzz bytes. High byte values stand for whole pieces (the
// marker, the tokens, a broken or doubled start, the fixed outcome words) so that short runs
// reach the interesting streams; 0xFF takes the next byte literally.
std::string Expand(const std::string& raw, const std::string& a, const std::string& b)
{
    static const char* const kWords[] = {
        "OTAP",      "Reboot now", "operation failed", "ERROR:", "Transfer finished.",
        "ERROR 4_1", "ERROR 4_3",  "ERROR 5"};
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        const uint8_t c = uint8_t(raw[i]);
        if (c < 0xF0)
            out.push_back(char(c));
        else if (c == 0xF0)
            out.append("<OK\r\n");
        else if (c == 0xF1)
            out.append(a);
        else if (c == 0xF2)
            out.append(b);
        else if (c == 0xF3)
            out.append(a.substr(0, a.empty() ? 0 : a.size() - 1));
        else if (c == 0xF4)
            out.append(a.substr(0, 1));
        else if (c == 0xF5)
            out.push_back('<');
        else if (c == 0xF6)
            out.push_back('\0');
        else if (c < 0xFF)
            out.append(kWords[c - 0xF7]);
        else if (i + 1 < raw.size())
            out.push_back(raw[++i]);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const int mode = in.ConsumeIntegralInRange<int>(0, 5);
    const int budget = in.ConsumeIntegralInRange<int>(-2, 600);
    const size_t capacity = in.ConsumeIntegralInRange<size_t>(0, 40);
    const size_t lenA = in.ConsumeIntegralInRange<size_t>(0, 8);
    const size_t lenB = in.ConsumeIntegralInRange<size_t>(0, 8);
    // Pauses: after which stream byte, and how many empty reads (1..8).
    const int pauses = in.ConsumeIntegralInRange<int>(0, 4);
    std::vector<std::pair<size_t, int>> gapAt;
    for (int i = 0; i < pauses; ++i)
        gapAt.emplace_back(in.ConsumeIntegralInRange<size_t>(0, 4096),
                           in.ConsumeIntegralInRange<int>(1, 8));
    const std::string tokenA = in.ConsumeBytesAsString(lenA);
    const std::string tokenB = in.ConsumeBytesAsString(lenB);
    const std::string stream = Expand(in.ConsumeRemainingBytesAsString(), tokenA, tokenB);

    Reads reads;
    VirtualClock clock;
    MemoryPort port(clock);
    port.Open(1, 2);
    int64_t atMs = 0;
    for (size_t i = 0; i < stream.size(); ++i) {
        int gaps = 0;
        for (const auto& [pos, n] : gapAt)
            if (pos == i) gaps += n;
        if (gaps) atMs += gaps * 500 + 250;
        for (int g = 0; g < gaps; ++g)
            reads.events.push_back(kNoByte);
        reads.events.push_back(uint8_t(stream[i]));
        port.Deliver(stream.substr(i, 1), int(atMs - clock.NowMs()));
    }

    LinkContext ctx;
    ctx.port = &port;
    ctx.clock = &clock;

    int got = 0, want = 0;
    switch (mode) {
    case 0: {
        got = ExpectTokenN(ctx, tokenA, budget);
        want = budget <= 0 ? 0 : ModelExpect(reads, {tokenA}, budget, 5);
        break;
    }
    case 1: {
        got = ExpectEither(ctx, tokenA, tokenB, budget);
        want = budget <= 0 ? 0 : ModelExpect(reads, {tokenA, tokenB}, budget, 5);
        break;
    }
    case 2: {
        got = ExpectOtapOutcome(ctx);
        want = ModelExpect(reads,
                           {std::string(Tok::kOtap), std::string(Tok::kRebootNow),
                            std::string(Tok::kOperationFailed), std::string(Tok::kErrorColon),
                            std::string(Tok::kTransferFinished)},
                           500, 240);
        break;
    }
    case 3: {
        got = ExpectConnectOutcome(ctx);
        want = ModelExpect(reads,
                           {std::string(Tok::kOk), std::string(Tok::kError4_1),
                            std::string(Tok::kError4_2), std::string(Tok::kError4_3),
                            std::string(Tok::kError5)},
                           512, 120);
        break;
    }
    default: {
        const bool shortForm = mode == 5;
        // Exactly `capacity` bytes on the heap, so a write past it is caught.
        char* dest = static_cast<char*>(std::malloc(capacity ? capacity : 1));
        if (capacity) std::memset(dest, 'P', capacity);
        got = shortForm ? CaptureReplyShort(ctx, tokenA, capacity ? dest : nullptr, capacity)
                        : CaptureReply(ctx, tokenA, capacity ? dest : nullptr, capacity);
        std::string text;
        want = ModelCapture(reads, tokenA, capacity, shortForm ? 500 : 2048, shortForm, text);
        if (got == 1 && want == 1 && capacity > 0) {
            if (std::memcmp(dest, text.data(), text.size()) != 0 || dest[text.size()] != '\0')
                std::abort();
        }
        if (got == 0 && capacity > 0) {
            // A failed capture leaves the destination alone.
            for (size_t i = 0; i < capacity; ++i)
                if (dest[i] != 'P') std::abort();
        }
        std::free(dest);
        break;
    }
    }
    if (got != want) std::abort();
    return 0;
}

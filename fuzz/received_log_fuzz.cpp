// Arbitrary modem output read while the diagnostics window watches: every received line goes
// to the debug log, and the masked copy of the log holds no password a configuration or
// caster reply carried, whatever surrounds it.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/Link.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "sim/MemoryPort.h"

namespace
{

// Fields of the fuzzer's making, on one line (a line end would make them two replies).
std::string Fields(FuzzedDataProvider& in)
{
    std::string text = in.ConsumeRandomLengthString(64);
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

// A reply with a password of the fuzzer's making at the place its layout gives it.
std::string Reply(FuzzedDataProvider& in, const std::string& secret)
{
    if (in.ConsumeBool()) return "#GETCFG," + Fields(in) + ",a,b,c,d,e," + secret;
    return "ADDRSERVER," + Fields(in) + ",h:2101,m,u," + secret;
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string secret = "S3CRET" + std::to_string(in.ConsumeIntegral<uint16_t>());
    std::string wire = in.ConsumeRandomLengthString(256);
    const std::string reply = Reply(in, secret) + "\r\n";
    wire += reply;
    wire += in.ConsumeRemainingBytesAsString();

    VirtualClock clock;
    MemoryPort port(clock);
    port.SetPresent({1});
    if (!port.Open(1, 2)) std::abort();
    LinkContext ctx;
    ctx.port = &port;
    ctx.clock = &clock;
    DebugOut::Clear();
    WatchReceivedLines(true);
    port.Deliver(wire);
    ExpectTokenN(ctx, "\x01never\x02", int(wire.size()) + 10);
    SendLine(ctx, "#APN\r\n"); // ends a line the reads left open
    WatchReceivedLines(false);

    for (const std::string& line : DebugOut::Lines()) {
        const std::string masked = DebugOut::Masked(line);
        // The reply's line, whole (the fuzzer may write the secret elsewhere on it too, and
        // replies of its own): the password's own occurrence, the last, must be gone.
        if (line.size() < 400 && line.size() >= reply.size() &&
            line.compare(line.size() - reply.size(), reply.size(), reply) == 0 &&
            Occurrences(masked, secret) >= Occurrences(line, secret))
            std::abort();
    }
    return 0;
}

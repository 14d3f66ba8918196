#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FixedText.h"
#include "platform/SerialPort.h"

// What the exchange layer works on: the port, the clock, the m_Reading flag and the session's
// stop flag. DeviceSession holds one; the wire knows no window.
struct LinkContext {
    SerialPort* port = nullptr; // the program's port handle (m_hPort)
    Clock* clock = nullptr;
    std::atomic<int> m_Reading{0};
    // Session stop flag (m_StopThreads); unbounded repeats end when it is 1. May be null.
    // Sleeps here wake on the clock: whoever sets it, or cancels the port, then calls
    // Time().WakeSleepers().
    const std::atomic<int>* stop = nullptr;

    // The received line so far, kept only while received lines are watched.
    std::string rxLine;

    Clock& Time() { return clock ? *clock : SystemClock(); }
    bool Stopping() const { return (stop && stop->load() == 1) || (port && port->Cancelled()); }
};

// Received lines go to the debug log as "RX: <line>" only while someone watches them (the
// diagnostics window); otherwise reading pays one atomic load per byte. Calls are counted.
void WatchReceivedLines(bool on);
bool ReceivedLinesWatched();

// Port control.
int OpenPort(LinkContext& ctx, int comNumber, int baudIndex); // 1 opened, 0 failed
void ClosePort(LinkContext& ctx);
int DrainInput(LinkContext& ctx); // always 1

// Single steps (none touches m_Reading).
void SendLine(LinkContext& ctx, std::string_view line);
int ExpectToken(LinkContext& ctx, std::string_view token);                // 500 reads / 5 empty
int ExpectTokenN(LinkContext& ctx, std::string_view token, int budget);   // budget / 5 empty
int ExpectEither(LinkContext& ctx, std::string_view a, std::string_view b, int budget); // 1,2,0
int CaptureReply(LinkContext& ctx, std::string_view token, char* dest, size_t capacity);      // 2048
int CaptureReplyShort(LinkContext& ctx, std::string_view token, char* dest, size_t capacity); // 500
int ExpectOtapOutcome(LinkContext& ctx);    // 1..5, 0
int ExpectConnectOutcome(LinkContext& ctx); // 1..5, 0
int ReadByteWithRetry(LinkContext& ctx, uint8_t& byte);

// Exchanges: m_Reading around them, one purge, attempts of SendLine + step.
int CommandExpect(LinkContext& ctx, std::string_view token, std::string_view command);
// retries = 0 repeats until the token comes, the session stops, the port is cancelled or
// maxAttempts sends were made. That bound is required: without it (maxAttempts <= 0) the
// command is sent once, so no caller can wait for ever on a silent modem. maxAttempts is not
// used when retries > 0.
int CommandExpectN(LinkContext& ctx, std::string_view token, std::string_view command, int retries,
                   int maxAttempts);
int CommandExpectEither(LinkContext& ctx, std::string_view command, std::string_view a,
                        std::string_view b, int retries, int budget);
int CommandQuery(LinkContext& ctx, std::string_view command, std::string_view token, char* dest,
                 size_t capacity, int retries);

template <size_t N>
int CommandQuery(LinkContext& ctx, std::string_view command, std::string_view token,
                 FixedText<N>& dest, int retries)
{
    return CommandQuery(ctx, command, token, dest.data(), N, retries);
}

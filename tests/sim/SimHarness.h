#pragma once
// A bench for the simulated modem: a memory port on a virtual clock with the modem as its
// peer, and a tiny sender that writes a line and gathers what comes back. Independent of the
// program's link layer on purpose.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "sim/MemoryPort.h"
#include "sim/SimModem.h"

struct SimBench {
    VirtualClock clock;
    MemoryPort port{clock};
    SimModem modem;

    explicit SimBench(ModemState state = {}) : modem(std::move(state))
    {
        modem.AttachTo(port);
        port.Open(1, modem.State().baudIndex);
    }

    void Reopen(int baudIndex)
    {
        port.Close();
        port.Open(1, baudIndex);
    }

    // Everything that arrives until the line has been quiet for quietMs.
    std::string Collect(int quietMs = 1500)
    {
        std::string got;
        uint8_t buf[4096];
        int quiet = 0;
        while (quiet < quietMs) {
            const int n = port.Read(buf, sizeof buf);
            if (n > 0) {
                got.append(reinterpret_cast<char*>(buf), size_t(n));
                quiet = 0;
            } else {
                quiet += SerialPort::kReadTimeoutMs;
                if (n < 0) break;
            }
        }
        return got;
    }

    // Sends the bytes as they are (the caller adds CR LF) and returns the answer.
    std::string Ask(std::string_view bytes, int quietMs = 1500)
    {
        port.Write(bytes.data(), bytes.size());
        return Collect(quietMs);
    }

    // Reads byte by byte and notes when each arrived (virtual µs), until quietMs of silence.
    struct Timed {
        std::string bytes;
        std::vector<int64_t> at;
    };
    Timed CollectTimed(int quietMs = 1500)
    {
        Timed t;
        int quiet = 0;
        while (quiet < quietMs) {
            uint8_t b;
            const int n = port.Read(&b, 1);
            if (n == 1) {
                t.bytes.push_back(char(b));
                t.at.push_back(clock.NowUs());
                quiet = 0;
            } else {
                quiet += SerialPort::kReadTimeoutMs;
                if (n < 0) break;
            }
        }
        return t;
    }
};

// The program's way of recognising tokens, written out for the tests: one position per token,
// a mismatching byte resets it without being tried as a first character again, the first
// token completed wins. 1-based number of the token, 0 for none.
inline int FirstToken(std::string_view stream, std::initializer_list<std::string_view> tokens)
{
    std::vector<size_t> pos(tokens.size(), 0);
    for (char c : stream) {
        size_t i = 0;
        for (std::string_view t : tokens) {
            pos[i] = (c == t[pos[i]]) ? pos[i] + 1 : 0;
            ++i;
        }
        i = 0;
        for (std::string_view t : tokens) {
            if (pos[i] == t.size()) return int(i) + 1;
            ++i;
        }
    }
    return 0;
}

// The text between a reply's token and "<OK\r\n" (line end kept), as the program captures it;
// empty when either is missing.
inline std::string CaptureAfter(std::string_view stream, std::string_view token)
{
    const size_t at = stream.find(token);
    if (at == std::string_view::npos) return {};
    const size_t from = at + token.size();
    const size_t end = stream.find("<OK\r\n", from);
    if (end == std::string_view::npos) return {};
    return std::string(stream.substr(from, end - from));
}

// Fields of a captured reply: split at any of the separators, up to the first CR or LF.
inline std::vector<std::string> FieldsOf(std::string_view captured, std::string_view separators)
{
    std::vector<std::string> out(1);
    for (char c : captured) {
        if (c == '\r' || c == '\n') break;
        if (separators.find(c) != std::string_view::npos) out.emplace_back();
        else out.back().push_back(c);
    }
    return out;
}

// Whether the tokens occur in this order.
inline bool InOrder(std::string_view stream, const std::vector<std::string_view>& tokens)
{
    size_t at = 0;
    for (std::string_view t : tokens) {
        const size_t f = stream.find(t, at);
        if (f == std::string_view::npos) return false;
        at = f + t.size();
    }
    return true;
}

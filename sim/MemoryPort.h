#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/SerialPort.h"

// A serial line in memory on a VirtualClock: the program's side is the SerialPort interface,
// the modem's side is a peer callback that sees every write and delivers bytes back. Reads
// wait on virtual time: a byte scheduled later is waited for up to the 500 ms timeout.
class MemoryPort : public SerialPort {
public:
    // The far side: called (on the writer's thread, port lock not held) with each write.
    using Peer = std::function<void(std::string_view written, MemoryPort& port)>;

    explicit MemoryPort(VirtualClock& clock);

    void SetPeer(Peer peer);
    // COM numbers that exist (default {1}); Busy ones exist but refuse to open.
    void SetPresent(std::set<int> comNumbers);
    void SetBusy(int comNumber, bool busy);
    // Pulls the plug: opens fail, reads and writes fail until Replug.
    void Unplug();
    void Replug();
    // Pace delivered bytes at the line rate of the open speed (10 bits a byte).
    void SetLineRate(bool on);

    // Modem side: bytes that arrive delayMs after now (after any bytes still queued).
    void Deliver(std::string_view bytes, int delayMs = 0);
    // Bytes still queued for the program.
    size_t Pending() const;

    // What the program wrote since the last ClearWritten, concatenated.
    std::string Written() const;
    void ClearWritten();
    int OpenCount() const;
    int PurgeCount() const;
    int ComNumber() const;  // of the last open
    int BaudIndex() const;  // of the last open
    VirtualClock& Clock() { return clock_; }

    // SerialPort
    bool Open(int comNumber, int baudIndex) override;
    void Close() override;
    bool IsOpen() const override;
    bool Probe(int comNumber) override;
    std::string DeviceName(int comNumber) override;
    int Read(uint8_t* buf, int max) override;
    bool Write(const void* data, size_t n) override;
    void PurgeInput() override;
    void Cancel() override;
    bool Cancelled() const override;

private:
    struct Timed {
        int64_t at_us;
        uint8_t byte;
    };

    VirtualClock& clock_;
    mutable std::mutex mu_;
    Peer peer_;
    std::set<int> present_{1};
    std::set<int> busy_;
    bool unplugged_ = false;
    bool line_rate_ = false;
    bool open_ = false;
    bool cancelled_ = false;
    int com_ = 0;
    int baud_ = -1;
    int opens_ = 0;
    int purges_ = 0;
    std::deque<Timed> rx_;
    std::string written_;
};

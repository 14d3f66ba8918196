/*
 * Implements SerialPort in memory, with every piece of state guarded by mu_. Deliver queues bytes
 * stamped with virtual arrival times. Read moves the VirtualClock forward to each byte's time, or
 * to the read deadline, so a test never waits in real time. Write records the bytes and hands them
 * to the peer. The peer may answer through Deliver. Open succeeds only for a present, free port
 * while plugged in, and it drops anything still queued.
 */
#include "sim/MemoryPort.h"

#include <algorithm>

MemoryPort::MemoryPort(VirtualClock& clock) : clock_(clock) {}

void MemoryPort::SetPeer(Peer peer)
{
    std::lock_guard<std::mutex> lock(mu_);
    peer_ = std::move(peer);
}

void MemoryPort::SetPresent(std::set<int> comNumbers)
{
    std::lock_guard<std::mutex> lock(mu_);
    present_ = std::move(comNumbers);
}

void MemoryPort::SetBusy(int comNumber, bool busy)
{
    std::lock_guard<std::mutex> lock(mu_);
    if (busy) busy_.insert(comNumber);
    else busy_.erase(comNumber);
}

void MemoryPort::Unplug()
{
    std::lock_guard<std::mutex> lock(mu_);
    unplugged_ = true;
    rx_.clear();
}

void MemoryPort::Replug()
{
    std::lock_guard<std::mutex> lock(mu_);
    unplugged_ = false;
}

void MemoryPort::SetLineRate(bool on)
{
    std::lock_guard<std::mutex> lock(mu_);
    line_rate_ = on;
}

void MemoryPort::Deliver(std::string_view bytes, int delayMs)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Bytes delivered while unplugged are lost, not held back for Replug.
    if (unplugged_) return;
    int64_t t = clock_.NowUs() + int64_t(delayMs) * 1000;
    // A delivery never starts before the last queued byte, so the order of deliveries is kept.
    if (!rx_.empty()) t = std::max(t, rx_.back().at_us);
    // Each byte's time from the start of this delivery, so the whole microseconds of a byte
    // (86.8 at 115200) do not add up to a line that runs a percent fast.
    const int64_t rate = line_rate_ ? BaudRateOf(baud_) : 0;
    int64_t k = 0;
    for (char c : bytes) {
        ++k;
        // Each byte is stamped at the end of its 10 bits. At 115200, byte 1 lands at t+86 us and
        // byte 10 at t+868 us rather than t+860. With pacing off, or a rate of 0, every byte lands
        // at t.
        rx_.push_back({rate ? t + k * 10'000'000LL / rate : t, static_cast<uint8_t>(c)});
    }
}

size_t MemoryPort::Pending() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return rx_.size();
}

std::string MemoryPort::Written() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return written_;
}

void MemoryPort::ClearWritten()
{
    std::lock_guard<std::mutex> lock(mu_);
    written_.clear();
}

int MemoryPort::OpenCount() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return opens_;
}

int MemoryPort::PurgeCount() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return purges_;
}

int MemoryPort::ComNumber() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return com_;
}

int MemoryPort::BaudIndex() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return baud_;
}

bool MemoryPort::Open(int comNumber, int baudIndex)
{
    std::lock_guard<std::mutex> lock(mu_);
    // Absence is checked before busyness, so an absent port that is also marked busy reports
    // OsFailure.
    if (unplugged_ || !present_.count(comNumber)) {
        SetError(PortError::OsFailure, "no such device");
        return false;
    }
    if (busy_.count(comNumber)) {
        SetError(PortError::Busy, "device busy");
        return false;
    }
    open_ = true;
    // Opening clears a cancellation; Close does not, so a cancelled port stays cancelled until the
    // next Open.
    cancelled_ = false;
    com_ = comNumber;
    baud_ = baudIndex;
    ++opens_;
    rx_.clear(); // a fresh open sees only what the modem sends from now on
    SetError(PortError::None);
    return true;
}

void MemoryPort::Close()
{
    std::lock_guard<std::mutex> lock(mu_);
    open_ = false;
}

bool MemoryPort::IsOpen() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return open_;
}

bool MemoryPort::Probe(int comNumber)
{
    std::lock_guard<std::mutex> lock(mu_);
    // The port this object has open counts as unavailable, as does any absent or busy one.
    return !unplugged_ && present_.count(comNumber) && !busy_.count(comNumber) &&
           !(open_ && com_ == comNumber);
}

std::string MemoryPort::DeviceName(int comNumber)
{
    return "memory" + std::to_string(comNumber);
}

int MemoryPort::Read(uint8_t* buf, int max)
{
    if (max <= 0) return 0;
    std::unique_lock<std::mutex> lock(mu_);
    // A failed read returns -1 and yields the thread, so a caller polling in a loop does not
    // monopolise the CPU.
    if (!open_ || cancelled_ || unplugged_) {
        lock.unlock();
        std::this_thread::yield();
        return -1;
    }
    const int64_t deadline = clock_.NowUs() + int64_t(kReadTimeoutMs) * 1000;
    int n = 0;
    // Take bytes that arrive before the deadline, until max are in hand.
    while (n < max && !rx_.empty() && rx_.front().at_us <= deadline) {
        // The clock moves to each byte's arrival, as if the read had waited for it.
        clock_.AdvanceToUs(rx_.front().at_us);
        buf[n++] = rx_.front().byte;
        rx_.pop_front();
    }
    // A short read costs the full timeout in virtual time, and an empty read costs exactly that.
    if (n < max) clock_.AdvanceToUs(deadline);
    lock.unlock();
    if (n == 0) std::this_thread::yield();
    return n;
}

bool MemoryPort::Write(const void* data, size_t n)
{
    Peer peer;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!open_ || cancelled_ || unplugged_) return false;
        written_.append(static_cast<const char*>(data), n);
        // The peer is copied under the lock and called after it is released, because the peer's
        // Deliver takes mu_ itself.
        peer = peer_;
    }
    if (peer) peer(std::string_view(static_cast<const char*>(data), n), *this);
    return true;
}

void MemoryPort::PurgeInput()
{
    std::lock_guard<std::mutex> lock(mu_);
    ++purges_;
    // Only what has already arrived is dropped; bytes still on their way come later.
    const int64_t now = clock_.NowUs();
    while (!rx_.empty() && rx_.front().at_us <= now) rx_.pop_front();
}

void MemoryPort::Cancel()
{
    std::lock_guard<std::mutex> lock(mu_);
    cancelled_ = true;
}

bool MemoryPort::Cancelled() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return cancelled_;
}

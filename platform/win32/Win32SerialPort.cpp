#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/ComPorts.h"
#include "platform/DebugOut.h"
#include "platform/SerialPort.h"
#include "platform/win32/Win32ComPorts.h"
#include "platform/win32/Win32Text.h"

namespace
{

struct CodeRow {
    DWORD code;
    PortError error;
};

// The one place a system error code becomes a port error; anything not listed is an OS failure.
// A COM port another program holds answers "access denied".
constexpr CodeRow kCodeTable[] = {
    {ERROR_ACCESS_DENIED, PortError::Busy},       {ERROR_SHARING_VIOLATION, PortError::Busy},
    {ERROR_BUSY, PortError::Busy},                {ERROR_SEM_TIMEOUT, PortError::Timeout},
    {ERROR_INVALID_PARAMETER, PortError::BadArgument},
    {ERROR_INVALID_NAME, PortError::BadArgument}, {ERROR_INVALID_HANDLE, PortError::BadArgument},
};

PortError FromCode(DWORD code)
{
    for (const CodeRow& row : kCodeTable)
        if (row.code == code) return row.error;
    return PortError::OsFailure;
}

DWORD BaudOf(int baudIndex) { return DWORD(BaudRateOf(baudIndex)); }

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = duration_cast<microseconds>(deadline - steady_clock::now()).count();
    if (left <= 0) return 0;
    return int((left + 999) / 1000);
}

// One overlapped operation's event, reused.
struct Overlapped {
    OVERLAPPED ov{};
    Overlapped() { ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped()
    {
        if (ov.hEvent) CloseHandle(ov.hEvent);
    }
    OVERLAPPED* Fresh()
    {
        HANDLE e = ov.hEvent;
        ov = OVERLAPPED{};
        ov.hEvent = e;
        ResetEvent(e);
        return &ov;
    }
};

class Win32SerialPort final : public SerialPort
{
  public:
    Win32SerialPort() : wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Win32SerialPort() override
    {
        Close();
        if (wake_) CloseHandle(wake_);
    }

    bool Open(int comNumber, int baudIndex) override
    {
        std::lock_guard<std::mutex> lock(io_);
        CloseLocked();
        ResetEvent(wake_);
        cancelled_ = false;
        if (comNumber < 1) {
            SetError(PortError::BadArgument, "COM" + std::to_string(comNumber) + ": no such port");
            return false;
        }
        const std::string path = ComDevicePath({}, comNumber);
        HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            SetError(FromCode(code), "COM" + std::to_string(comNumber) + ": " + SystemErrorText(code));
            return false;
        }
        Configure(h, baudIndex, comNumber);
        // A fresh open sees only what the modem sends from now on.
        PurgeComm(h, PURGE_RXCLEAR | PURGE_RXABORT);
        h_ = h;
        open_ = true;
        SetError(PortError::None);
        return true;
    }

    void Close() override
    {
        SetEvent(wake_); // a read pending on another thread lets go of the lock at once
        std::lock_guard<std::mutex> lock(io_);
        CloseLocked();
    }

    bool IsOpen() const override { return open_; }

    bool Probe(int comNumber) override
    {
        const std::string path = ComDevicePath({}, comNumber);
        if (path.empty()) return false;
        // Exclusive, so a port someone holds (or we do) counts as not available.
        HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    std::string DeviceName(int comNumber) override { return RegistryComDescription(comNumber); }

    int Read(uint8_t* buf, int max) override
    {
        if (max <= 0) return 0;
        std::lock_guard<std::mutex> lock(io_);
        if (h_ == INVALID_HANDLE_VALUE || cancelled_) return -1;
        int n = TakeBuffered(buf, max);
        if (n == max) return n;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadTimeoutMs);
        for (;;) {
            const int wait = RemainingMs(deadline);
            if (wait == 0) return n;
            // The port's timeouts end this read as soon as a byte is there, or after 500 ms;
            // our own wait ends it at the deadline or on a cancel.
            // Ask for what has come, or for one byte when nothing has: some drivers (and Wine)
            // finish a read only when all it asked for is there or the timeout ran out, and a
            // reply would wait out the timeout in the buffer.
            COMSTAT state{};
            DWORD lineErrors = 0;
            DWORD want = 1;
            if (ClearCommError(h_, &lineErrors, &state) && state.cbInQue > 0)
                want = std::min<DWORD>(state.cbInQue, DWORD(sizeof rx_));
            OVERLAPPED* ov = read_.Fresh();
            DWORD got = 0;
            if (!ReadFile(h_, rx_, want, &got, ov)) {
                const DWORD code = GetLastError();
                if (code != ERROR_IO_PENDING) {
                    SetError(FromCode(code), "read: " + SystemErrorText(code));
                    return n > 0 ? n : -1;
                }
                HANDLE events[2] = {ov->hEvent, wake_};
                const DWORD w = WaitForMultipleObjects(2, events, FALSE, DWORD(wait));
                if (w != WAIT_OBJECT_0) CancelIoEx(h_, ov);
                if (!GetOverlappedResult(h_, ov, &got, TRUE)) {
                    const DWORD err = GetLastError();
                    if (err != ERROR_OPERATION_ABORTED) {
                        SetError(FromCode(err), "read: " + SystemErrorText(err));
                        return n > 0 ? n : -1;
                    }
                }
                if (cancelled_ || w == WAIT_OBJECT_0 + 1) return -1;
            }
            if (got > 0) {
                rxBegin_ = 0;
                rxEnd_ = got;
                n += TakeBuffered(buf + n, max - n);
                if (n == max) return n;
            }
        }
    }

    bool Write(const void* data, size_t n) override
    {
        std::lock_guard<std::mutex> lock(io_);
        if (h_ == INVALID_HANDLE_VALUE || cancelled_) return false;
        const char* p = static_cast<const char*>(data);
        size_t left = n;
        // No write timeout as such, but a line that takes nothing for this long is not going to.
        constexpr DWORD kStallMs = 5000;
        while (left > 0) {
            OVERLAPPED* ov = write_.Fresh();
            DWORD put = 0;
            const DWORD chunk = DWORD(std::min<size_t>(left, 1u << 20));
            if (!WriteFile(h_, p, chunk, &put, ov)) {
                const DWORD code = GetLastError();
                if (code != ERROR_IO_PENDING) {
                    SetError(FromCode(code), "write: " + SystemErrorText(code));
                    return false;
                }
                HANDLE events[2] = {ov->hEvent, wake_};
                const DWORD w = WaitForMultipleObjects(2, events, FALSE, kStallMs);
                if (w != WAIT_OBJECT_0) CancelIoEx(h_, ov);
                GetOverlappedResult(h_, ov, &put, TRUE);
                if (cancelled_ || w == WAIT_OBJECT_0 + 1) return false;
                if (w == WAIT_TIMEOUT && put == 0) {
                    SetError(PortError::Timeout, "write: line does not take data");
                    return false;
                }
            }
            p += put;
            left -= put;
        }
        return true;
    }

    void PurgeInput() override
    {
        std::lock_guard<std::mutex> lock(io_);
        DropBuffered();
        if (h_ != INVALID_HANDLE_VALUE) PurgeComm(h_, PURGE_RXCLEAR);
    }

    void Cancel() override
    {
        cancelled_ = true;
        SetEvent(wake_);
    }

    bool Cancelled() const override { return cancelled_; }

  private:
    // The line settings; as on the other platforms a failure here does not undo the open.
    static void Configure(HANDLE h, int baudIndex, int comNumber)
    {
        SetupComm(h, 4096, 4096);
        DCB dcb{};
        dcb.DCBlength = sizeof dcb;
        if (!GetCommState(h, &dcb))
            DebugOut::Writef("COM%d: cannot read line settings: %s\r\n", comNumber,
                             SystemErrorText(GetLastError()).c_str());
        dcb.DCBlength = sizeof dcb;
        dcb.BaudRate = BaudOf(baudIndex);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        dcb.fBinary = TRUE;
        dcb.fParity = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fErrorChar = FALSE;
        dcb.fNull = FALSE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        dcb.fAbortOnError = FALSE;
        if (!SetCommState(h, &dcb))
            DebugOut::Writef("COM%d: cannot apply line settings: %s\r\n", comNumber,
                             SystemErrorText(GetLastError()).c_str());
        // A read returns as soon as anything is there, or after 500 ms with nothing.
        COMMTIMEOUTS t{};
        t.ReadIntervalTimeout = MAXDWORD;
        t.ReadTotalTimeoutMultiplier = MAXDWORD;
        t.ReadTotalTimeoutConstant = kReadTimeoutMs;
        t.WriteTotalTimeoutMultiplier = 0;
        t.WriteTotalTimeoutConstant = 0;
        if (!SetCommTimeouts(h, &t))
            DebugOut::Writef("COM%d: cannot set timeouts: %s\r\n", comNumber,
                             SystemErrorText(GetLastError()).c_str());
        EscapeCommFunction(h, CLRDTR);
        EscapeCommFunction(h, CLRRTS);
    }

    int TakeBuffered(uint8_t* out, int max)
    {
        const size_t n = std::min(size_t(max), rxEnd_ - rxBegin_);
        std::memcpy(out, rx_ + rxBegin_, n);
        rxBegin_ += n;
        return int(n);
    }

    void DropBuffered() { rxBegin_ = rxEnd_ = 0; }

    void CloseLocked()
    {
        DropBuffered();
        if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        open_ = false;
    }

    std::mutex io_; // Open, Close, Read, Write and PurgeInput take turns; Cancel never waits
    HANDLE h_ = INVALID_HANDLE_VALUE; // guarded by io_
    Overlapped read_, write_;         // guarded by io_
    uint8_t rx_[4096];
    size_t rxBegin_ = 0;
    size_t rxEnd_ = 0;
    std::atomic<bool> open_{false};
    std::atomic<bool> cancelled_{false};
    const HANDLE wake_; // manual-reset: Cancel and Close end a pending wait at once
};

} // namespace

std::unique_ptr<SerialPort> MakeSystemSerialPort(const std::string&, const std::string&)
{
    return std::make_unique<Win32SerialPort>();
}

#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class PortError { None, BadArgument, OsFailure, Busy, NoPermission, Timeout };

// Line speeds by index; the index, not the speed, is stored and passed everywhere.
// Any index outside 0..4 gives 38400.
int BaudRateOf(int baudIndex);

// One serial line, reused across opens (it is the program's port handle). Opening by COM
// number: the platform maps the number to a device. All reads time out after 500 ms.
class SerialPort {
public:
    static constexpr int kReadTimeoutMs = 500;

    virtual ~SerialPort() = default;

    // Opens COM n exclusively and configures it: raw 8N1, no flow control, DTR and RTS low,
    // speed of baudIndex. Does not close a previous open (callers close first).
    virtual bool Open(int comNumber, int baudIndex) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Whether COM n exists and can be opened right now (opened and closed at once, unconfigured).
    // A device refused to this user for want of permission counts as there: listed, Connect
    // then tells the user what to do.
    virtual bool Probe(int comNumber) = 0;
    // Device behind COM n for the port list ("/dev/ttyUSB0"), empty when unknown.
    virtual std::string DeviceName(int comNumber) = 0;
    // What a person knows that device by ("FTDI FT232R USB UART"), empty when unknown.
    virtual std::string DeviceDescription(int comNumber) { return {}; }

    // Waits until max bytes have arrived or 500 ms have passed, whichever is first, and
    // returns what came: >0 bytes, 0 timeout, -1 failure (closed, error, cancelled).
    virtual int Read(uint8_t* buf, int max) = 0;
    // One write of all bytes; false when the line refused them.
    virtual bool Write(const void* data, size_t n) = 0;
    // Drops received bytes not yet read (ours and the OS buffer's).
    virtual void PurgeInput() = 0;
    // Ends a pending Read at once; further reads and writes fail until the next Open.
    virtual void Cancel() = 0;
    virtual bool Cancelled() const = 0;

    PortError LastError() const { return last_error_; }
    const std::string& LastErrorText() const { return last_error_text_; }
    // For the user, when they can fix the failure themselves (a missing group membership):
    // "/dev/ttyUSB0 belongs to the group dialout. Add your user to the group dialout, then log
    // in again." Empty otherwise.
    const std::string& LastErrorAdvice() const { return last_error_advice_; }

protected:
    void SetError(PortError e, std::string text = {}, std::string advice = {})
    {
        last_error_ = e;
        last_error_text_ = std::move(text);
        last_error_advice_ = std::move(advice);
    }

private:
    PortError last_error_ = PortError::None;
    std::string last_error_text_;
    std::string last_error_advice_;
};

// The real port of this system (termios or Win32), mapping COM n in programDir; on Linux device
// descriptions come from the sysfs under sysRoot.
std::unique_ptr<SerialPort> MakeSystemSerialPort(const std::string& programDir,
                                                 const std::string& sysRoot = "/sys");

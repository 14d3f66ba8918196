#pragma once
// The program's main window without a window, over the real serial port, against a
// telvarion-sim of its own (or one already running on a COM port) in a program directory of
// its own: what a surveyor does with the mouse, done from code, as telvarion-cli does.
#include <memory>
#include <string>
#include <vector>

#include "app/MainDialog.h"
#include "bench/BenchSupport.h"
#include "bench/SimHost.h"
#include "platform/SerialPort.h"
#include "ui/headless/HeadlessBackend.h"

namespace bench {

// The caster every rig knows: in ntripcfg.txt as the current entry, and reachable through the
// modem.
inline constexpr const char* kCasterHost = "caster.bench.example";
inline constexpr const char* kCasterPort = "2101";

struct RigOptions {
    int baudIndex = 2;                  // the modem's speed, saved in telvarion.cfg too
    std::vector<std::string> simExtra;  // more simulator settings
    bool simVerbose = false;            // lines and bytes the modem saw, in SimLog()
    int attachCom = 0;                  // a simulator already on this COM port, not a child
    std::string attachLog;              // its verbose log, when attached
};

class SessionRig {
public:
    explicit SessionRig(const RigOptions& o);
    ~SessionRig();
    SessionRig(const SessionRig&) = delete;
    SessionRig& operator=(const SessionRig&) = delete;

    // Empty when the simulator answers and the window lists its COM port; else what failed.
    const std::string& Error() const { return error_; }

    CTelvarionPCDlg& Dlg() { return *dlg_; }
    DeviceSession& Session() { return dlg_->Session(); }
    SimHost& Sim() { return *sim_; }
    HeadlessBackend& Boxes() { return backend_; }
    std::string SimLog() const { return sim_->Log(); }

    // Presses Connect with the simulator's COM port chosen.
    void Connect();
    // Waits (1 ms steps) until done() or the session gave up; false on timeout or failure,
    // with the reason in why.
    template <class Done> bool WaitFor(Done done, int timeoutMs, std::string& why);
    // The idle look of the tests' table, COM list usable.
    bool IdleLook() const;
    void DisconnectIfConnected();

private:
    bool SessionFailed(std::string& why);

    RigOptions o_;
    TempDir dir_;
    std::string error_;
    HeadlessBackend backend_;
    std::unique_ptr<SimHost> sim_;
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<CTelvarionPCDlg> dlg_;
    int comPosition_ = -1;
};

template <class Done> bool SessionRig::WaitFor(Done done, int timeoutMs, std::string& why)
{
    const int64_t end = NowUs() + int64_t(timeoutMs) * 1000;
    for (;;) {
        if (done()) return true;
        if (SessionFailed(why)) return false;
        if (NowUs() > end) {
            why = "timed out";
            return false;
        }
        SleepMs(1);
    }
}

} // namespace bench

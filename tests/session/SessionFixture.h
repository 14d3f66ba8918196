#pragma once
// A main window on a memory port and the virtual clock, with a scripted modem on the far side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/MainDialog.h"
#include "platform/DebugOut.h"
#include "platform/ProgramDir.h"
#include "sim/MemoryPort.h"
#include "support/LegendName.h"
#include "support/TempDir.h"
#include "ui/headless/HeadlessBackend.h"

// The modem side, written here from the reply layouts so each test can bend one reply.
class FakeModem {
public:
    struct Line {
        std::string text; // without CR LF
        int baud;         // the program's speed when it was written
    };

    // Values the replies are built from. Guard changes with Lock() once a session runs.
    std::string role = "CLIENT", serial = "TV0001", firmware = "3.1.0", imei = "356938035643809";
    std::string apn = "internet.telv", apnUser = "null", apnPassword = "null";
    std::string ip = "null";
    std::string gga = "AUTO,TRIMBLE,COM1";
    std::string brd = "0,kvx.example,2102";
    std::string addr = "null,null,null,null,null";
    bool autoOn = false, linkOn = false;
    int apnState = 1, simState = 5, signal = 3;
    int baud = 2;        // the speed it answers at
    bool silent = false; // answers nothing at all
    // Per line (without CR LF): the reply to send instead; "" sends nothing.
    std::map<std::string, std::string> overrides;

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mu_); }

    void Attach(MemoryPort& port)
    {
        port.SetPeer([this](std::string_view w, MemoryPort& p) { Receive(w, p); });
    }

    std::vector<Line> Lines() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const Line& l : Lines())
            n += l.text == text;
        return n;
    }
    void ClearLines()
    {
        std::lock_guard<std::mutex> lock(mu_);
        lines_.clear();
    }

private:
    std::string ReplyTo(const std::string& l)
    {
        if (auto it = overrides.find(l); it != overrides.end()) return it->second;
        // The modem takes the settings it acknowledges.
        if (l == "MODE=BASE") role = "SERVER";
        if (l == "MODE=ROVER") role = "CLIENT";
        if (l == "#AUTO ON") autoOn = true;
        if (l == "#AUTO OFF") autoOn = false;
        const std::string ok = "\r\n<OK\r\n";
        if (l == "DEVICE?") return "TELVARION TV\r\n";
        if (l == "#GETCFG?")
            return "#GETCFG," + role + "," + serial + "," + firmware + "," + imei + "," + apn +
                   "," + apnUser + "," + apnPassword + ok;
        if (l == "IP?") return "IP," + ip + ok;
        if (l == "#GETGGA?") return "#GETGGA," + gga + ok;
        if (l == "#GETBRD?") return "#GETBRD," + brd + ok;
        if (l == "ADDRSERVER?") return "ADDRSERVER," + addr + ok;
        if (l == "#AUTO?") return autoOn ? "ON\r\n" : "OFF\r\n";
        if (l == "#STCONNECT") return linkOn ? "ON\r\n" : "OFF\r\n";
        if (l == "#APN")
            return "+APN:" + std::to_string(apnState) + "," + std::to_string(simState) + ok;
        if (l == "#SIGNALONCE") return "+SIGNAL:" + std::to_string(signal) + ok;
        if (l.rfind("MODE=", 0) == 0 || l.rfind("#AUTO ", 0) == 0) return "<OK\r\n";
        return "";
    }

    void Receive(std::string_view written, MemoryPort& port)
    {
        std::string reply;
        {
            std::lock_guard<std::mutex> lock(mu_);
            pending_.append(written);
            size_t end;
            while ((end = pending_.find("\r\n")) != std::string::npos) {
                const std::string l = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                if (l.empty()) continue;
                lines_.push_back({l, port.BaudIndex()});
                if (!silent && port.BaudIndex() == baud) reply += ReplyTo(l);
            }
        }
        if (!reply.empty()) port.Deliver(reply);
        // Keeps a polling worker on virtual time from flooding the logs in real time.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    mutable std::mutex mu_;
    std::string pending_;
    std::vector<Line> lines_;
};

// Waits in real time (the worker runs on virtual time) until pred holds or ms have passed.
inline bool Eventually(const std::function<bool()>& pred, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return pred();
}

// Also keeps every text the progress line 1033 took, in order.
class RecordingBackend : public HeadlessBackend {
public:
    // Called for every control change, on the changing thread (set before the session runs).
    std::function<void(Dialog&, int)> onChange;

    void ControlChanged(Dialog& d, int id) override
    {
        if (onChange) onChange(d, id);
        if (id != IDC_TEL) return;
        std::string t = d.GetText(IDC_TEL);
        std::lock_guard<std::mutex> lock(mu_);
        if (progress_.empty() || progress_.back() != t) progress_.push_back(t);
    }
    std::vector<std::string> Progress() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return progress_;
    }
    void DismissThreadBoxes(bool on) override
    {
        std::lock_guard<std::mutex> lock(mu_);
        dismissing_ += on ? 1 : -1;
        ++dismissCalls_;
    }
    int Dismissing() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return dismissing_;
    }
    int DismissCalls() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return dismissCalls_;
    }
    // Whether the progress line showed `first` and later `then`.
    bool ProgressSawThen(const std::string& first, const std::string& then) const
    {
        const auto p = Progress();
        const auto it = std::find(p.begin(), p.end(), first);
        return it != p.end() && std::find(it, p.end(), then) != p.end();
    }
    bool ProgressSaw(const std::string& t) const
    {
        for (const auto& p : Progress())
            if (p == t) return true;
        return false;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> progress_;
    int dismissing_ = 0, dismissCalls_ = 0;
};

class SessionTest : public ::testing::Test {
protected:
    static constexpr int kCom = 3;

    VirtualClock clock;
    MemoryPort port{clock};
    RecordingBackend backend;
    FakeModem modem;
    TempDir dir;
    std::unique_ptr<CTelvarionPCDlg> dlg;

    void SetUp() override
    {
        SetBackend(&backend);
        DebugOut::SetCapacity(1 << 20);
        DebugOut::Clear();
        port.SetPresent({kCom});
        modem.Attach(port);
    }
    void TearDown() override
    {
        dlg.reset(); // stops a running session first
        SetBackend(nullptr);
    }

    DeviceSession& S() { return dlg->Session(); }

    // The window after start-up, with telvarion.cfg holding `baudFile` (nullopt: no file).
    void Init(std::optional<std::string> baudFile = "2")
    {
        if (baudFile) dir.Write("telvarion.cfg", *baudFile);
        dlg = std::make_unique<CTelvarionPCDlg>(dir.path(), port, clock);
        dlg->OnInitDialog();
    }
    bool Connected()
    {
        return Eventually([&] { return S().m_Connected == 1; });
    }
    // Connects and waits until the worker polls.
    void ConnectAndWait()
    {
        dlg->Click(IDC_CONNECT);
        ASSERT_TRUE(Connected()) << "the worker never reached polling";
    }
    // Runs f with the worker held outside its steps, so the session's texts can be read.
    template <class F> auto Paused(F f)
    {
        dlg->PauseWorker("TEST");
        struct Resume {
            CTelvarionPCDlg* d;
            ~Resume() { d->ResumeWorker(); }
        } resume{dlg.get()};
        return f();
    }
    bool Visible(int id) { return dlg->IsVisible(id); }
    std::string TextOf(int id) { return dlg->GetText(id); }
    // Lines the modem received, in order, without the probes.
    std::vector<std::string> Sent()
    {
        std::vector<std::string> out;
        for (const auto& l : modem.Lines())
            out.push_back(l.text);
        return out;
    }
};

// Parameterised suites over a table of rows that carry a `legend`.
template <class Row>
class SessionRowTest : public SessionTest, public ::testing::WithParamInterface<Row> {};
#define TELV_ROWS(suite, rows)                                                                     \
    [[maybe_unused]] void PrintTo(const std::decay_t<decltype(rows[0])>& r, std::ostream* os)      \
    {                                                                                              \
        *os << r.legend;                                                                           \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(Rows, suite, ::testing::ValuesIn(rows),                               \
                             [](const auto& info) { return LegendName(info.param.legend); })

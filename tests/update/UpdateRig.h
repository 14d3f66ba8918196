#pragma once
// The update dialog on a memory line and the virtual clock, with the simulated modem on the
// far side and the headless backend as the user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/Link.h"
#include "session/DeviceSession.h"
#include "sim/MemoryPort.h"
#include "sim/SimModem.h"
#include "support/TempDir.h"
#include "ui/headless/HeadlessBackend.h"
#include "update/UpdateDialog.h"

// Waits in real time (the worker runs on virtual time) until pred holds or ms have passed.
inline bool Eventually(const std::function<bool()>& pred, int ms = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return pred();
}

// The program's side of the line, recorded: every open, every write and every line read, with
// the virtual time it happened at.
class TapPort : public SerialPort {
public:
    TapPort(MemoryPort& inner, VirtualClock& clock) : inner_(inner), clock_(clock) {}

    bool Open(int comNumber, int baudIndex) override
    {
        const bool ok = inner_.Open(comNumber, baudIndex);
        Note("open " + std::to_string(BaudRateOf(baudIndex)) + (ok ? "" : " failed"));
        return ok;
    }
    void Close() override
    {
        inner_.Close();
        FlushRead();
        Note("close");
    }
    bool IsOpen() const override { return inner_.IsOpen(); }
    bool Probe(int comNumber) override { return inner_.Probe(comNumber); }
    std::string DeviceName(int comNumber) override { return inner_.DeviceName(comNumber); }
    int Read(uint8_t* buf, int max) override
    {
        const int n = inner_.Read(buf, max);
        std::lock_guard<std::mutex> lock(mu_);
        if (n > 0) readAtUs_ = clock_.NowUs();
        for (int i = 0; i < n; ++i) {
            read_ += char(buf[i]);
            if (buf[i] == '\n') FlushReadLocked();
        }
        return n;
    }
    bool Write(const void* data, size_t n) override
    {
        const std::string bytes(static_cast<const char*>(data), n);
        if (onWrite) onWrite(bytes);
        Note("> " + Visible(bytes));
        return inner_.Write(data, n);
    }
    void PurgeInput() override { inner_.PurgeInput(); }
    void Cancel() override { inner_.Cancel(); }
    bool Cancelled() const override { return inner_.Cancelled(); }

    // Called on the writer's thread before each write (a test may hold the worker there).
    std::function<void(const std::string&)> onWrite;

    std::vector<std::string> Transcript()
    {
        FlushRead();
        std::lock_guard<std::mutex> lock(mu_);
        return lines_;
    }
    std::vector<std::string> Writes()
    {
        std::vector<std::string> out;
        for (const std::string& l : Transcript()) {
            const size_t at = l.find(" > ");
            if (at != std::string::npos) out.push_back(l.substr(at + 3));
        }
        return out;
    }

    static std::string Visible(const std::string& s)
    {
        std::string out;
        for (char c : s) {
            if (c == '\r') out += "\\r";
            else if (c == '\n') out += "\\n";
            else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                out += hex;
            } else out += c;
        }
        return out;
    }

private:
    void Note(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mu_);
        FlushReadLocked();
        Stamp(what);
    }
    void Stamp(const std::string& what, int64_t atUs = -1)
    {
        char t[32];
        std::snprintf(t, sizeof t, "%10.1f ", double(atUs >= 0 ? atUs : clock_.NowUs()) / 1000.0);
        lines_.push_back(t + what);
    }
    void FlushRead()
    {
        std::lock_guard<std::mutex> lock(mu_);
        FlushReadLocked();
    }
    void FlushReadLocked()
    {
        if (read_.empty()) return;
        Stamp("< " + Visible(read_), readAtUs_); // when its last byte came
        read_.clear();
    }

    MemoryPort& inner_;
    VirtualClock& clock_;
    std::mutex mu_;
    std::string read_;
    int64_t readAtUs_ = 0;
    std::vector<std::string> lines_;
};

// Also keeps what the user saw of the run: the bar as "pos/max" at every change, and the
// status line's texts.
class UpdateBackend : public HeadlessBackend {
public:
    void ControlChanged(Dialog& d, int id) override
    {
        if (id != IDC_UPD_PROGRESS && id != IDC_STATIC_STATUS) return;
        const ControlState s = d.State(id);
        if (!s.visible) return;
        std::lock_guard<std::mutex> lock(mu_);
        if (id == IDC_UPD_PROGRESS) {
            const std::string v = std::to_string(s.pos) + "/" + std::to_string(s.rangeHi);
            if (bar_.empty() || bar_.back() != v) bar_.push_back(v);
        } else if (!s.text.empty() && (status_.empty() || status_.back() != s.text)) {
            status_.push_back(s.text);
        }
    }
    std::vector<std::string> Bar() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return bar_;
    }
    std::vector<std::string> Status() const
    {
        std::lock_guard<std::mutex> lock(mu_);
        return status_;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::string> bar_, status_;
};

class UpdateRig : public ::testing::Test {
protected:
    void SetUp() override { SetBackend(&backend); }
    void TearDown() override { SetBackend(nullptr); }

    // The modem as state describes it, attached to the line; call before Run.
    void Attach()
    {
        modem = std::make_unique<SimModem>(state);
        modem->AttachTo(mem);
        session.m_ComPort = 1;
        session.m_BaudIndex = 2;
    }

    // The user's part: Start Update (after filling the fields with values, if given),
    // Continue, and waiting for the attempt's message.
    bool StartAndContinue(Dialog& d, const std::vector<std::string>* values = nullptr)
    {
        if (!Eventually([&] { return d.IsVisible(IDC_UPD_START); })) return false;
        if (values) {
            d.TypeText(IDC_UPD_APN, (*values)[0]);
            d.TypeText(IDC_UPD_USER, (*values)[1]);
            d.TypeText(IDC_UPD_PASSWORD, (*values)[2]);
        }
        d.Click(IDC_UPD_START);
        if (!Eventually([&] { return d.IsVisible(IDC_UPD_CONTINUE) && d.IsEnabled(IDC_UPD_CONTINUE); }))
            return false;
        d.Click(IDC_UPD_CONTINUE);
        return true;
    }
    // Waits until the attempt's message has come and the dialog waits for Start Update again.
    bool AttemptEnded(Dialog& d, size_t boxesBefore)
    {
        return Eventually([&] {
            return backend.Boxes().size() > boxesBefore && d.IsVisible(IDC_UPD_START);
        }, 60000);
    }
    std::string LastBox() const
    {
        const auto b = backend.BoxTexts();
        return b.empty() ? std::string() : b.back();
    }

    // One whole attempt: Start Update, Continue, the message; the dialog is closed afterwards.
    // Returns the message.
    std::string RunOneAttempt(const std::vector<std::string>* values = nullptr,
                              const std::function<void(Dialog&)>& during = {})
    {
        std::string message = "(no message)";
        backend.OnModal(103, [&](Dialog& d) {
            if (!StartAndContinue(d, values)) return;
            if (during) during(d);
            if (!AttemptEnded(d, 0)) return;
            message = LastBox();
            d.PressEscape();
        });
        cUpdateDialog dlg(&session, nullptr);
        dlg.DoModal();
        EXPECT_FALSE(dlg.m_pUpdateThread.joinable()) << "the worker outlived its dialog";
        return message;
    }

    UpdateBackend backend;
    VirtualClock clock;
    MemoryPort mem{clock};
    TapPort tap{mem, clock};
    TempDir dir;
    DeviceSession session{dir.path(), tap, clock};
    ModemState state;
    std::unique_ptr<SimModem> modem;
};

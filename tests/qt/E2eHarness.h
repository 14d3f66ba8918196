#pragma once
// The program's window against telvarion-sim on a real pseudo-terminal, in real time: a
// temporary program directory with the simulator linked as com1, the real serial port, and a
// Qt backend that keeps every text a control of the main window was given (the progress line
// shows some of them for a moment only).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/MainDialog.h"
#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "tests/qt/SampleDialogs.h"
#include "tests/support/IdleLook.h"
#include "tests/support/SimLauncher.h"

extern char** environ;

namespace e2e
{

inline RealClock& Time()
{
    static RealClock c;
    return c;
}

inline std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

inline bool FileExists(const std::string& path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0;
}

// Whether `want` occurs in `seq` in this order (other items may come between).
inline bool InOrder(const std::vector<std::string>& seq, const std::vector<std::string>& want)
{
    size_t k = 0;
    for (const std::string& s : seq)
        if (k < want.size() && s == want[k]) ++k;
    return k == want.size();
}

inline std::string Joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v)
        out += "[" + s + "] ";
    return out;
}

// Real time spent, for the run's report.
inline void Report(const char* what, int64_t ms)
{
    std::printf("[   E2E    ] %s: %lld ms\n", what, static_cast<long long>(ms));
    std::fflush(stdout);
}

// telvarion-sim linked as comN into a program directory, with its --verbose trace (every line
// it received) in a file.
class SimProcess
{
  public:
    SimProcess(const std::string& dir, int com, const std::vector<std::string>& settings,
               const std::string& tracePath)
        : tracePath_(tracePath), sim_({TELV_BIN_DIR "/telvarion-sim", dir, com, settings, true, tracePath})
    {
    }

    bool Started() const { return sim_.Started(); }

    // Waits for its "ready" line; false (with what it said) when it did not come in time.
    ::testing::AssertionResult WaitReady(int timeoutMs)
    {
        if (sim_.Ready(timeoutMs)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "telvarion-sim not ready after " << timeoutMs
                                             << " ms; stdout: " << sim_.Output()
                                             << "; stderr: " << Slurp(tracePath_);
    }

    // Whether it printed this line on standard output so far.
    bool Said(const std::string& line) { return sim_.Said(line); }

    void Unplug() const { sim_.Unplug(); }

    // Reaps it; false when it still runs after timeoutMs.
    bool WaitExit(int timeoutMs, int* exitStatus)
    {
        const int status = sim_.Wait(timeoutMs);
        if (status < 0) return false;
        *exitStatus = status;
        return true;
    }

    // The lines it received, in order ("#GETCFG?"), as its trace escapes them; since a mark
    // of TraceMark.
    std::vector<std::string> Received(size_t since = 0) const
    {
        std::vector<std::string> lines;
        const std::string trace = Slurp(tracePath_);
        std::istringstream in(since < trace.size() ? trace.substr(since) : std::string());
        const std::string mark = "telvarion-sim <- ";
        for (std::string l; std::getline(in, l);)
            if (l.compare(0, mark.size(), mark) == 0) lines.push_back(l.substr(mark.size()));
        return lines;
    }

    std::string Trace() const { return Slurp(tracePath_); }
    // A place in the trace, for SaysSince.
    size_t TraceMark() const { return Trace().size(); }
    bool SaysSince(size_t mark, const std::string& text) const
    {
        const std::string t = Trace();
        return t.size() > mark && t.find(text, mark) != std::string::npos;
    }

  private:
    std::string tracePath_;
    SimLauncher sim_;
};

// The Qt backend, keeping every text the watched dialog's controls were given, in order.
class RecordingQtBackend : public QtBackend
{
  public:
    void Watch(const Dialog* dlg)
    {
        std::lock_guard<std::mutex> lock(mu_);
        watched_ = dlg;
        texts_.clear();
    }
    void ControlChanged(Dialog& dlg, int id) override
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (&dlg == watched_) {
                // Read on the thread that made the change, before a later change can hide it.
                std::vector<std::string>& seq = texts_[id];
                std::string now = dlg.GetText(id);
                if (seq.empty() || seq.back() != now) seq.push_back(std::move(now));
            }
        }
        QtBackend::ControlChanged(dlg, id);
    }
    std::vector<std::string> TextsOf(int id)
    {
        std::lock_guard<std::mutex> lock(mu_);
        return texts_[id];
    }

  private:
    std::mutex mu_;
    const Dialog* watched_ = nullptr;
    std::map<int, std::vector<std::string>> texts_;
};

// Does not install itself (QtTestBackend installs the shared one each time it is called).
inline RecordingQtBackend& Recorder()
{
    static RecordingQtBackend* backend = [] {
        QtTestBackend();               // the offscreen QApplication comes first
        return new RecordingQtBackend; // lives until the process ends
    }();
    return *backend;
}

// What a control shows on screen (GUI thread): its text, and whether it is visible.
inline QString ShownText(QDialog& window, int id)
{
    if (auto* l = ControlOf<QLabel>(window, id)) return l->text();
    if (auto* b = ControlOf<QAbstractButton>(window, id)) return b->text();
    return QStringLiteral("<no text control %1>").arg(id);
}

inline bool Shown(QDialog& window, int id)
{
    QWidget* w = ControlOf(window, id);
    return w && w->isVisible();
}

// Runs the main window modally; body runs on the GUI thread once it is shown. The run is
// ended afterwards unless body ended it, and a stuck one after watchdogMs.
inline int RunMainWindow(CTelvarionPCDlg& dlg, int watchdogMs, std::function<void(QDialog&)> body)
{
    RecordingQtBackend& qt = Recorder();
    qt.WhenShown(dlg.Template().id, [&qt, body](Dialog& d) {
        if (QDialog* w = qt.WindowOf(d))
            body(*w);
        else
            ADD_FAILURE() << "no window during the modal run";
        if (!d.Ended()) d.EndDialog(IDOK);
    });
    ModalWatchdog dog(dlg, watchdogMs);
    return dlg.DoModal();
}

// Runs the event loop until pred holds or timeoutMs pass; whether it holds. The loop sleeps
// between looks (a tick every 10 ms wakes it), leaving the cores to the program's threads.
inline bool WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(10);
    while (!pred()) {
        if (deadline.hasExpired()) return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// WaitUntil, with the time it took; -1 on timeout.
inline int64_t WaitMs(const std::function<bool()>& pred, int timeoutMs)
{
    const int64_t start = Time().NowMs();
    if (!WaitUntil(pred, timeoutMs)) return -1;
    return Time().NowMs() - start;
}

// A caster list entry of ntripcfg.txt.
struct Entry {
    std::string name, ip, port, user, password, device, version;
};

// ntripcfg.txt with these entries, entry `current` chosen with the given credentials, no
// fixed mountpoint.
inline std::string CasterFile(const std::vector<Entry>& entries, int current,
                              const std::string& user, const std::string& password)
{
    std::string s =
        "<config>\r\n<current>\r\n<server>" + std::to_string(current) +
        "</server>\r\n<auth value=\"yes\">\r\n<user>" + user + "</user>\r\n<password>" + password +
        "</password>\r\n</auth>\r\n<carrier value=\"no\"></carrier>\r\n"
        "<AutoConnection></AutoConnection>\r\n<mountpoint value=\"no\"></mountpoint>\r\n"
        "</current>\r\n<servers>\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        s += "<sv num=" + std::to_string(i) + ">\r\n<name>" + e.name + "</name>\r\n<ip>" + e.ip +
             "</ip>\r\n<port>" + e.port + "</port>\r\n<user>" + e.user + "</user>\r\n<Password>" +
             e.password + "</Password>\r\n<Telvarion>" + e.device + "</Telvarion>\r\n<vntrip>" +
             e.version + "</vntrip>\r\n</sv>\r\n";
    }
    return s + "</servers>\r\n</config>\r\n";
}

// A temporary program directory, the modem linked into it, the program's real port and window.
class E2eTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        SetBackend(&Recorder());
        char tmpl[] = "/tmp/telv-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        window_.reset(); // stops and joins the session before the port goes
        port_.reset();
        modem_.reset();
        Recorder().Watch(nullptr);
        SetBackend(&QtTestBackend());
        if (!HasFailure())
            std::system(("rm -rf '" + dir_ + "'").c_str());
        else
            std::printf("[   E2E    ] kept %s for a look\n", dir_.c_str());
    }

    const std::string& Dir() const { return dir_; }
    void WriteFile(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string ReadFile(const std::string& name) const { return Slurp(dir_ + "/" + name); }

    // telvarion-sim with these settings, answering as COM `com` of the program directory.
    ::testing::AssertionResult StartModem(const std::vector<std::string>& settings, int com = 1)
    {
        const std::string sim = TELV_BIN_DIR "/telvarion-sim";
        if (!FileExists(sim))
            return ::testing::AssertionFailure() << sim << " is missing: build telvarion-sim";
        modem_ = std::make_unique<SimProcess>(dir_, com, settings, dir_ + "/sim-trace.txt");
        if (!modem_->Started())
            return ::testing::AssertionFailure() << "telvarion-sim could not be started";
        return modem_->WaitReady(20000);
    }
    SimProcess& Modem() { return *modem_; }

    // The main window over the real port of the program directory (files written before).
    CTelvarionPCDlg& MakeWindow()
    {
        port_ = MakeSystemSerialPort(dir_);
        window_ = std::make_unique<CTelvarionPCDlg>(dir_, *port_, SystemClock());
        Recorder().Watch(window_.get());
        return *window_;
    }

    // Presses Connect and waits until the modem's configuration shows and a polling turn has
    // put up the signal icon of `level`; the time it took, -1 when it did not happen.
    int64_t ConnectAndWaitPolled(CTelvarionPCDlg& dlg, QDialog& window, int level)
    {
        auto* connect = ControlOf<QAbstractButton>(window, IDC_CONNECT);
        if (!connect || !connect->isVisible()) {
            ADD_FAILURE() << "no Connect button to press";
            return -1;
        }
        const int64_t start = Time().NowMs();
        Click(connect);
        DeviceSession& s = dlg.Session();
        const int icon = IDC_SIGNAL_M1 + level + 1;
        const bool polled = WaitUntil(
            [&] {
                return s.m_Connected == 1 && s.m_PollTurns > 0 && Shown(window, icon) &&
                       !Shown(window, IDC_LOGO);
            },
            60000);
        if (!polled) {
            ADD_FAILURE() << "not connected and polled within 60 s; progress line: "
                          << dlg.GetText(IDC_TEL) << "; connected " << s.m_Connected << ", turns "
                          << s.m_PollTurns << "\nmodem trace:\n"
                          << modem_->Trace();
            return -1;
        }
        return Time().NowMs() - start;
    }

    // The checks of the idle look on screen: Connect offered, nothing of a session left.
    void ExpectIdleLook(CTelvarionPCDlg& dlg, QDialog& window, const char* when)
    {
        Recorder().Flush(dlg);
        SCOPED_TRACE(when);
        for (const LookControl& c : kIdleShown)
            EXPECT_TRUE(Shown(window, c.id)) << c.what << " should show";
        for (const LookControl& c : kIdleHidden)
            EXPECT_FALSE(Shown(window, c.id)) << c.what << " should be hidden";
        QWidget* combo = ControlOf(window, IDC_COM_LIST);
        EXPECT_TRUE(combo && combo->isEnabled()) << "COM list enabled";
        for (const LookControl& c : kIdleEmptyLines) {
            EXPECT_EQ(ShownText(window, c.id), QString()) << c.what;
            EXPECT_EQ(dlg.GetText(c.id), "") << c.what;
        }
    }

    // Sends one line to the modem on a port of our own and collects its answer up to `until`.
    std::string AskModem(int baudIndex, const std::string& line, const std::string& until,
                         int timeoutMs = 5000)
    {
        std::unique_ptr<SerialPort> port = MakeSystemSerialPort(dir_);
        if (!port->Open(1, baudIndex)) return "<cannot open COM1: " + port->LastErrorText() + ">";
        std::string got;
        if (port->Write(line.data(), line.size())) {
            const int64_t end = Time().NowMs() + timeoutMs;
            uint8_t buf[256];
            while (got.find(until) == std::string::npos && Time().NowMs() < end) {
                const int n = port->Read(buf, sizeof buf);
                if (n < 0) break;
                got.append(reinterpret_cast<char*>(buf), size_t(n));
            }
        }
        port->Close();
        return got;
    }

  private:
    std::string dir_;
    std::unique_ptr<SimProcess> modem_;
    std::unique_ptr<SerialPort> port_;
    std::unique_ptr<CTelvarionPCDlg> window_;
};

} // namespace e2e

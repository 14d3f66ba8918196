#pragma once
// telvarion-cli in this process: RunCli on a memory line to the simulated modem, on virtual
// time, with its standard output and error captured. The built binary as a process is in
// CliBinary.h.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cli/Cli.h"
#include "cli/MiniJson.h"
#include "platform/Clock.h"
#include "sim/MemoryPort.h"
#include "sim/SimConfig.h"
#include "sim/SimModem.h"
#include "support/TempDir.h"

namespace cli_test {

// Virtual time on which the sleeps of different threads overlap, as in real time: a sleep ends
// once time, moved by anyone, reaches its end, and the sleeper moves time itself only when
// nobody has for a moment. The tool's own waiting loop then cannot run the clock ahead of the
// modem's exchange, so its bounds end a run the same way on a loaded machine.
class OverlappingClock : public Clock {
public:
    explicit OverlappingClock(VirtualClock& time) : time_(time) {}
    int64_t NowMs() override { return time_.NowMs(); }
    int64_t NowUs() override { return time_.NowUs(); }
    void Sleep(int ms) override { SleepUnless(ms, nullptr); }
    bool SleepUnless(int ms, const std::function<bool()>& abort) override
    {
        using namespace std::chrono;
        const int64_t end = time_.NowUs() + int64_t(ms > 0 ? ms : 0) * 1000;
        int64_t seen = time_.NowUs();
        auto still = steady_clock::now();
        for (;;) {
            if (abort && abort()) return false;
            const int64_t now = time_.NowUs();
            if (now >= end) return true;
            if (now != seen) {
                seen = now;
                still = steady_clock::now();
            } else if (steady_clock::now() - still > milliseconds(2)) {
                time_.AdvanceToUs(end);
            }
            std::this_thread::sleep_for(microseconds(50));
        }
    }
    // Sleepers poll their condition every 50 us: nothing to wake.
    void WakeSleepers() override {}

private:
    VirtualClock& time_;
};

struct CliRun {
    int status = -1; // exit status; -1 when it had to be killed
    std::string out, err;
    int64_t ms = 0;  // virtual time in process, real time for the binary
};

// Standard output and error of this process go to files while it lives.
class CapturedOutput {
public:
    CapturedOutput() : out_(Redirect(1)), err_(Redirect(2)) {}
    ~CapturedOutput()
    {
        if (!done_) Finish();
    }
    std::pair<std::string, std::string> Finish()
    {
        done_ = true;
        return {Restore(1, out_), Restore(2, err_)};
    }

private:
    struct Saved {
        int fd = -1;
        std::FILE* file = nullptr;
    };
    static Saved Redirect(int fd)
    {
        std::fflush(fd == 1 ? stdout : stderr);
        Saved s{dup(fd), std::tmpfile()};
        if (s.file) dup2(fileno(s.file), fd);
        return s;
    }
    static std::string Restore(int fd, Saved& s)
    {
        std::fflush(fd == 1 ? stdout : stderr);
        if (s.fd >= 0) dup2(s.fd, fd), close(s.fd);
        std::string text;
        if (!s.file) return text;
        std::rewind(s.file);
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, s.file)) > 0;) text.append(buf, n);
        std::fclose(s.file);
        return text;
    }
    Saved out_, err_;
    bool done_ = false;
};

// A caster list whose current entry is the simulator's caster, and a second entry.
inline std::string CasterFile(const std::string& host, const std::string& version = "1")
{
    return "<config>\r\n<current>\r\n<server>0</server>\r\n<auth value=\"yes\">\r\n"
           "<user>surveyor</user>\r\n<password>secret</password>\r\n</auth>\r\n"
           "<carrier value=\"no\"></carrier>\r\n<AutoConnection></AutoConnection>\r\n"
           "<mountpoint value=\"no\"></mountpoint>\r\n</current>\r\n<servers>\r\n<sv num=0>\r\n"
           "<name>Test caster</name>\r\n<ip>" + host + "</ip>\r\n<port>2101</port>\r\n"
           "<user>surveyor</user>\r\n<Password>secret</Password>\r\n<Telvarion>0</Telvarion>\r\n"
           "<vntrip>" + version + "</vntrip>\r\n</sv>\r\n<sv num=1>\r\n"
           "<name>Backup caster</name>\r\n<ip>backup.example.net</ip>\r\n<port>2102</port>\r\n"
           "<user>rover</user>\r\n<Password>pw2</Password>\r\n<Telvarion>0</Telvarion>\r\n"
           "<vntrip>2</vntrip>\r\n</sv>\r\n</servers>\r\n</config>\r\n";
}

inline minijson::Value ParseJson(const std::string& text)
{
    try {
        return minijson::Parse(text);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not JSON (" << e.what() << "): " << text;
        return {};
    }
}

// The tool run in this process against the simulated modem as COM9 of a program directory.
class CliTest : public testing::Test {
protected:
    static constexpr int kCom = 9;

    void SetUp() override
    {
        port.SetPresent({kCom});
        dir.Write("telvarion.cfg", "2");
        dir.Write("ntripcfg.txt", CasterFile("caster.example.net"));
        Start({});
    }

    // A fresh modem with these telvarion-sim settings ("key=value"), and telvarion.cfg.
    void Start(const std::vector<std::string>& settings, const std::string& baudDigit = "2")
    {
        dir.Write("telvarion.cfg", baudDigit);
        port.Replug();
        modem = std::make_unique<SimModem>();
        modem->SetClock(time);
        for (const std::string& s : settings) {
            std::string error;
            EXPECT_TRUE(SimConfig::ApplyAssignment(modem->State(), modem->Faults(), s, ".", error))
                << s << ": " << error;
        }
        modem->AttachTo(port);
    }

    // Runs the tool on COM9 of the program directory.
    CliRun Cli(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--dir", dir.path(), "--port", "COM9"});
        return Run(args);
    }
    CliRun Run(const std::vector<std::string>& args, SerialPort* through = nullptr)
    {
        CliRun r;
        const int64_t start = time.NowMs();
        CapturedOutput capture;
        r.status = RunCli(args, {through ? through : &port, &clock});
        std::tie(r.out, r.err) = capture.Finish();
        r.ms = time.NowMs() - start;
        return r;
    }
    // The lines the modem received, in order.
    std::vector<std::string> Received() const { return modem->Lines(); }
    int CountReceived(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& l : modem->Lines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    VirtualClock time;
    OverlappingClock clock{time};
    MemoryPort port{time};
    std::unique_ptr<SimModem> modem;
    TempDir dir;
};

} // namespace cli_test

/*
 * Runs the session worker thread: it finds the modem's line speed, reads its configuration, takes
 * the server or the client branch by the reported mode, then polls APN, SIM and signal until the
 * modem is lost or a stop is raised, after which it starts again from detection. Every port access
 * and record change goes through Step, which enters WorkerGate, so a window thread that paused the
 * worker owns the port between any two steps. Steps that touch the caster configuration only try
 * its mutex and retry. A thread-local flag marks the worker so the Disconnect path, when the
 * worker runs it itself, does not try to join its own thread. On return the worker raises
 * m_WorkerExited, which StopThreads waits for.
 */
#include <mutex>

#include "res/MainWindowIds.h"
#include "session/DeviceSession.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "platform/DebugOut.h"
#include "platform/Text.h"
#include "session/ReplyParsers.h"
#include "session/SessionThreads.h"
#include "session/StatusPanel.h"
#include "ui/Backend.h"
#include "ui/Dialog.h"

namespace {

// Set only by MarkSessionWorkerThread on the worker; every other thread reads false.
thread_local bool t_sessionWorker = false;

// The captured reply keeps its line end, so PollSignal compares m_ServerIP with this text, CR LF
// included, to tell that no public IP is known.
constexpr const char* kNoIp = "null\r\n";

std::string ConnectingText(int baudIndex)
{
    return Text::Format("Connecting at %d...", BaudRateOf(baudIndex));
}

// One run of the session worker. Every use of the port, and every change of the session's
// texts, happens inside a step: a step starts only while no pause holds (WorkerGate), so a
// dialog that paused the worker has the port and the record to itself.
class Worker {
public:
    // The window's controls are fetched once; ctx_ is the session's own link, so port changes made
    // by a step are seen by later steps.
    Worker(DeviceSession& s, SessionWindow& window)
        : window_(window), dlg_(window.Controls()), s_(s), ctx_(s_.m_Link)
    {
    }

    // Each Again from Cycle starts a new cycle at detection; Leave or the stop flag ends the
    // thread.
    void Run()
    {
        while (!Stopping() && Cycle() == Next::Again) {
        }
    }

private:
    enum class Next { Again, Leave };

    bool Stopping() const { return s_.m_StopThreads.load() == 1; }

    // Returns false without running f when stopping or when the gate refuses entry; every caller
    // treats false as leaving the cycle.
    template <class F> bool Step(F&& f)
    {
        if (Stopping() || !s_.m_Gate.Enter()) return false;
        f();
        s_.m_Gate.Leave();
        return true;
    }

    // A step that needs the caster configuration never blocks on its mutex: a window thread
    // that holds it while pausing the worker would wait for this step forever.
    template <class F> bool StepWithConfig(F&& f)
    {
        // Each attempt is its own step, so between attempts the gate can let a waiting pause in;
        // the loop retries every 10 ms until it gets the lock or a stop ends it.
        for (;;) {
            bool done = false;
            if (!Step([&] {
                    std::unique_lock<std::recursive_mutex> lock(s_.m_CasterConfig.mutex,
                                                                std::try_to_lock);
                    if (!lock.owns_lock()) return;
                    f();
                    done = true;
                }))
                return false;
            if (done) return true;
            if (!Wait(10)) return false;
        }
    }

    // Waits on the clock; false when a stop cut it short.
    bool Wait(int ms)
    {
        // False either when the sleep was cut short or when a stop arrived just as it ended.
        return ctx_.Time().SleepUnless(ms, [this] { return Stopping(); }) && !Stopping();
    }

    Next Cycle()
    {
        // The order is fixed: detect, read the configuration, copy the APN into the caster file,
        // run the mode's branch, mark the session connected, then poll.
        const int found = Detect();
        if (found < 0) return Next::Leave;
        // No speed answered: counted, and the next cycle scans all speeds again.
        if (found == 0) return EndedBeforePolling();
        if (Stopping()) return Next::Leave;
        dlg_.SetText(IDC_TEL, "Starting Communication...");
        bool parsed = false;
        if (!Step([&] { parsed = QueryConfiguration(); })) return Next::Leave;
        // An unreadable configuration reply restarts the cycle; detection then tries the saved
        // speed first.
        if (!parsed) return EndedBeforePolling();
        // The caster file is rewritten only when the modem's APN differs from the stored one.
        if (!StepWithConfig([&] {
                if (s_.ApnMatchesConfig()) return;
                s_.CopyApnToConfig();
                SaveCasterConfig(s_.m_CasterConfig, s_.m_ProgramDir);
            }))
            return Next::Leave;
        if (Stopping()) return Next::Leave;
        // m_Mode comes from ParseCfgReply: "CLIENT" gives 2, any other first field gives 1
        // (server).
        if (!(s_.m_Mode == 1 ? ServerBranch() : ClientBranch())) return Next::Leave;
        if (Stopping()) return Next::Leave;
        // Fresh polling state each cycle, so failure counts never carry over from a lost modem.
        PollState p;
        if (!Step([&] {
                ReadyLine(dlg_, s_);
                s_.m_Connected = 1;
            }))
            return Next::Leave;
        return Poll(p);
    }

    // Counted for observers that drive a session without a window.
    Next EndedBeforePolling()
    {
        ++s_.m_CyclesEnded;
        return Next::Again;
    }
    void TurnDone(const PollState& p)
    {
        // The last turn's values are published even when it failed; the history and the turn
        // counter advance only on an answered turn.
        s_.m_ApnState = p.apnState;
        s_.m_SimState = p.simState;
        s_.m_SignalLevel = p.signal;
        if (p.failed == 0) {
            s_.m_SignalHistory.Record(ctx_.Time().NowMs(), p.signal);
            ++s_.m_PollTurns; // observers wait for a turn the modem answered
        }
    }

    // 1 found, 0 no speed answered, -1 leave.
    int Detect()
    {
        // Fast path: the last known speed gets one drain and one device query before any rescan.
        if (s_.m_BaudIndex != -1) {
            dlg_.SetText(IDC_TEL, ConnectingText(s_.m_BaudIndex));
            int seen = 0;
            if (!Step([&] { DrainInput(ctx_); })) return -1;
            if (!Step([&] {
                    SendLine(ctx_, Cmd::kDevice);
                    seen = ExpectTokenN(ctx_, Tok::kTelvarion, 2048);
                }))
                return -1;
            if (seen) {
                s_.SaveBaudIndex(s_.m_BaudIndex);
                ++s_.m_DetectCount;
                return 1;
            }
        }
        // Cleared first, so a scan that ends without an answer leaves no speed behind; indices 0
        // to 4 are tried in order.
        s_.m_BaudIndex = -1;
        for (int i = 0; i <= 4; ++i) {
            if (Stopping()) return -1;
            dlg_.SetText(IDC_TEL, ConnectingText(i));
            bool opened = false;
            // Close and reopen in one step, so a pause never finds the port closed.
            if (!Step([&] {
                    // The 100 ms wait runs inside the step, so a pause that arrives meanwhile
                    // waits until the port is open again or known lost.
                    ClosePort(ctx_);
                    // An unplugged adapter's number may now name another device: not ours.
                    if (Wait(100) && ctx_.port->DeviceName(s_.m_ComPort) == s_.m_ComDevice)
                        opened = OpenPort(ctx_, s_.m_ComPort, i) == 1;
                }))
                return -1;
            if (Stopping()) return -1;
            if (!opened) {
                OpenFailed();
                return -1;
            }
            // Lets the line settle after reopening before the device query.
            if (!Wait(100)) return -1;
            int seen = 0;
            if (!Step([&] { seen = CommandExpectN(ctx_, Tok::kTelvarion, Cmd::kDevice, 1, 0); }))
                return -1;
            if (seen) {
                s_.m_BaudIndex = i;
                s_.SaveBaudIndex(i);
                ++s_.m_DetectCount;
                return 1;
            }
        }
        return 0;
    }

    // Runs on the worker: it shows the message, then stops the session itself, and JoinThreads
    // skips joining because OnSessionWorkerThread is true here.
    void OpenFailed()
    {
        ShowMessage(&dlg_, "Error opening Com Port");
        if (Stopping()) return; // the window thread is ending the session already
        s_.RaiseFlag(s_.m_StopThreads);
        DebugOut::Write("Sortim Thread Principal\r\n");
        window_.FillComPortList();
        window_.Disconnect();
    }

    bool QueryConfiguration()
    {
        // Up to five tries; the raw reply stays in m_CfgReply.
        if (!CommandQuery(ctx_, Cmd::kGetCfg, Tok::kGetCfg, s_.m_CfgReply, 5)) return false;
        if (!ParseCfgReply(s_.m_CfgReply.view(), s_)) return false;
        s_.m_SerialNumber.CutAtLineEnd();
        s_.m_Imei.CutAtLineEnd();
        return true;
    }

    // The public IP is captured aside so that a failed query leaves the known one.
    bool QueryServerIp(int retries)
    {
        // Only a successful query overwrites m_ServerIP.
        FixedText<25> ip;
        if (!CommandQuery(ctx_, Cmd::kIpQuery, Tok::kIp, ip, retries)) return false;
        s_.m_ServerIP = ip;
        return true;
    }

    // Five separate steps, so a pause can fall between any two queries; ServerIpRule runs again
    // after the relay flag is read.
    bool ServerBranch()
    {
        if (!Step([&] {
                dlg_.SetText(IDC_STATIC_SN, "Model: TELVARION SERVER");
                dlg_.SetText(IDC_SER1, SerialLine(s_));
            }))
            return false;
        if (!Step([&] {
                if (QueryServerIp(5)) ServerIpRule(dlg_, s_);
            }))
            return false;
        if (!Step([&] {
                if (CommandQuery(ctx_, Cmd::kGetGga, Tok::kGetGga, s_.m_GgaReply, 5))
                    ParseGgaReply(s_.m_GgaReply.view(), s_);
            }))
            return false;
        if (!Step([&] {
                if (CommandQuery(ctx_, Cmd::kGetBrd, Tok::kGetBrd, s_.m_BrdReply, 5)) {
                    ParseBrdReply(s_.m_BrdReply.view(), s_);
                    ServerIpRule(dlg_, s_, true);
                }
            }))
            return false;
        return Step([&] { ServerLayout(dlg_, s_); });
    }

    bool ClientBranch()
    {
        dlg_.SetText(IDC_STATIC_SRV_ACTIVE, "");
        bool casterSource = false;
        if (!Step([&] {
                if (CommandQuery(ctx_, Cmd::kGetGga, Tok::kGetGga, s_.m_GgaReply, 5)) {
                    ParseGgaReply(s_.m_GgaReply.view(), s_);
                    // In MANUAL mode the GGA fields hold coordinates and no source, so the source
                    // is set to UNKNOWN and the caster queries follow.
                    if (s_.m_GpsMode == "MANUAL") s_.m_GpsSource = "UNKNOWN";
                }
                const auto& src = s_.m_GpsSource;
                // Only these three sources use a caster; any other skips the auto-connect, stream
                // and address queries.
                casterSource = src == "TRIMBLE" || src == "UNKNOWN" || src == "TOPCON";
                if (!casterSource) {
                    // The receiver's own link carries the corrections: nothing to ask.
                    s_.m_AutoConnect = 0;
                    s_.m_StreamState = 1;
                }
            }))
            return false;
        if (casterSource) {
            if (!Step([&] {
                    // The result is stored as returned, the same 0, 1 or 2 that PollSignal reads
                    // as none, first token or second token.
                    s_.m_AutoConnect =
                        CommandExpectEither(ctx_, Cmd::kAutoQuery, Tok::kOn, Tok::kOff, 5, 2048);
                }))
                return false;
            if (!Step([&] {
                    s_.m_StreamState =
                        CommandExpectEither(ctx_, Cmd::kStConnect, Tok::kOn, Tok::kOff, 5, 2048);
                }))
                return false;
            bool answered = false;
            if (!Step([&] {
                    answered = CommandQuery(ctx_, Cmd::kAddrServerQuery, Tok::kAddrServer,
                                            s_.m_AddrReply, 5) == 1;
                    if (answered) ParseAddrReply(s_.m_AddrReply.view(), s_);
                }))
                return false;
            // Matching is tried only when the modem reported its caster address.
            if (answered && !StepWithConfig([&] { MatchReportedCaster(); })) return false;
        }
        return StepWithConfig([&] { ClientLayout(dlg_, s_); });
    }

    void MatchReportedCaster()
    {
        // A negative index means no configured caster matches and nothing changes; on a match the
        // configured name replaces the reported address and the file is saved.
        CasterConfig& cfg = s_.m_CasterConfig;
        const int index = s_.FindServer();
        if (index < 0) return;
        s_.SelectServer(index);
        s_.m_SrvAddress = cfg.m_Servers[index].m_Name;
        SaveCasterConfig(cfg, s_.m_ProgramDir);
    }

    Next Poll(PollState& p)
    {
        FixedText<20> apn;
        FixedText<100> sig;
        for (;;) {
            if (Stopping()) return Next::Leave;
            // A SIM still registering (neither absent nor ready) is asked about every turn, so
            // its readiness and a modem gone silent are both noticed.
            if (p.simState != 5 || p.apnState == 0 || p.signal == 0) {
                if (!Step([&] {
                        if (CommandQuery(ctx_, Cmd::kApnState, Tok::kApn, apn, 0)) {
                            p.failed = 0;
                            p.failures = 0;
                            // "<APN state>,<SIM state>"
                            const std::string_view t = apn.view();
                            // "1,5" gives APN state 1 and SIM state 5; a reply of two characters
                            // or fewer gives SIM state 0.
                            p.apnState = Text::ToInt(t);
                            p.simState = t.size() > 2 ? Text::ToInt(t.substr(2)) : 0;
                            SimLine(dlg_, s_, p, true);
                        } else {
                            p.failed = 1;
                        }
                    }))
                    return Next::Leave;
            }
            // The signal is polled only on a turn whose APN query did not fail and with SIM state
            // 5.
            if (p.simState == 5 && p.failed == 0 && !PollSignal(p, sig)) return Next::Leave;
            if (Stopping()) return Next::Leave;
            TurnDone(p);
            // Failures reset on any answer, so three failed turns in a row mark the modem lost;
            // failed turns skip the 500 ms wait.
            if (p.failed == 1) {
                p.failed = 0;
                if (++p.failures >= 3) {
                    // The modem counts as lost: detect it again at the same speed.
                    s_.m_SignalHistory.Lost(ctx_.Time().NowMs());
                    return Step([&] { window_.ResetSessionView(); }) ? Next::Again : Next::Leave;
                }
            } else {
                if (!Step([&] {
                        SimLine(dlg_, s_, p, false);
                        SignalIcon(dlg_, p);
                    }))
                    return Next::Leave;
                // Answered turns are paced at about two per second.
                if (!Wait(500)) return Next::Leave;
            }
            // A cleared connection flag ends polling like a lost modem.
            if (s_.m_Connected == 0) {
                s_.m_SignalHistory.Lost(ctx_.Time().NowMs());
                return Step([&] { window_.ResetSessionView(); }) ? Next::Again : Next::Leave;
            }
        }
    }

    // The signal level, then the public IP (server) or the caster link (client). False: leave.
    bool PollSignal(PollState& p, FixedText<100>& sig)
    {
        bool answered = false;
        if (!Step([&] {
                answered = CommandQuery(ctx_, Cmd::kSignalOnce, Tok::kSignal, sig, 0) == 1;
                if (!answered) {
                    p.failed = 1;
                    return;
                }
                p.failed = 0;
                p.failures = 0;
                p.signal = Text::ToInt(sig.view());
            }))
            return false;
        // No signal answer is not a reason to leave; the caller counts the turn as failed.
        if (!answered) return true;
        if (s_.m_Mode == 1) {
            // A public IP lost with the coverage is looked for again once the modem has it.
            return Step([&] {
                // The IP is asked for again with no retries, only once the APN is up, the signal
                // is non-zero and the stored IP is the no-IP reply.
                if (p.apnState != 0 && p.signal != 0 && s_.m_ServerIP == kNoIp && !Stopping() &&
                    QueryServerIp(0))
                    ServerIpRule(dlg_, s_);
            });
        }
        return Step([&] {
            // TOPCON sources are not checked here; the link icons change only when the stream
            // state changes, and no answer fails the turn.
            if (!(s_.m_GpsSource == "TRIMBLE" || s_.m_GpsSource == "UNKNOWN")) return;
            const int r = CommandExpectEither(ctx_, Cmd::kStConnect, Tok::kOn, Tok::kOff, 1, 2048);
            if (r == 1 && s_.m_StreamState != 1) {
                s_.m_StreamState = 1;
                dlg_.ShowControl(IDC_ICON_LINK, false);
                dlg_.ShowControl(IDC_ICON_UNLINK, true);
            } else if (r == 2 && s_.m_StreamState != 2) {
                dlg_.ShowControl(IDC_ICON_LINK, true);
                dlg_.ShowControl(IDC_ICON_UNLINK, false);
                s_.m_StreamState = 2;
            } else if (r == 0) {
                p.failed = 1;
            }
        });
    }

    SessionWindow& window_;
    Dialog& dlg_; // the window's controls
    DeviceSession& s_;
    LinkContext& ctx_;
};

} // namespace

bool OnSessionWorkerThread()
{
    return t_sessionWorker;
}
void MarkSessionWorkerThread()
{
    t_sessionWorker = true;
}

// The exit flag is raised on every path, including a stop already set or no window, so
// StopThreads' wait can end.
int DeviceSession::SessionWorker(DeviceSession* session)
{
    MarkSessionWorkerThread();
    DeviceSession& s = *session;
    if (s.m_StopThreads != 1 && s.m_Window) Worker(s, *s.m_Window).Run();
    s.RaiseFlag(s.m_WorkerExited);
    DebugOut::Write("Sortim Thread Principal\r\n");
    return 1;
}

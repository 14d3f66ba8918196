/*
 * Owns a device session's life cycle: StartSession resets the shared counters and starts both
 * threads, StopThreads asks them to leave and waits for their exit flags, and JoinThreads and
 * EndSession reap them and close the port. PauseWorker and ResumeWorker hold and release the
 * worker through the gate in nested pairs. The rest keeps the baud index in a one-digit file and
 * matches the modem's APN and server against the caster configuration.
 */
#include "session/DeviceSession.h"

#include <mutex>

#include "platform/Clock.h"
#include "platform/DebugOut.h"
#include "platform/ProgramDir.h"
#include "platform/SerialPort.h"
#include "session/SessionThreads.h"
#include "ui/Backend.h"

DeviceSession::DeviceSession(std::string programDir, SerialPort& port, Clock& clock)
    : m_ProgramDir(std::move(programDir))
{
    m_Link.port = &port;
    m_Link.clock = &clock;
    m_Link.stop = &m_StopThreads;
}

DeviceSession::~DeviceSession()
{
    // Ends a running session: the threads are stopped and joined, and the port closed, before the
    // members go away.
    EndSession();
}

void DeviceSession::StartSession()
{
    // Old threads are joined first, so they cannot see the counters being reset for the new
    // session.
    JoinThreads();
    m_Gate.Reset();
    m_Link.m_Reading = 0;
    m_StopThreads = 0;
    m_WorkerExited = 0;
    m_AnimExited = 0;
    m_DetectCount = 0;
    m_CyclesEnded = 0;
    m_PollTurns = 0;
    m_ApnState = 0;
    m_SimState = 0;
    m_SignalLevel = -1;
    m_SignalHistory.Clear();
    m_pAnimThread = std::thread(&DeviceSession::AnimationThread, this);
    m_pWorkerThread = std::thread(&DeviceSession::SessionWorker, this);
}

void DeviceSession::RaiseFlag(std::atomic<int>& flag)
{
    flag = 1;
    // Waking the sleepers lets a wait, such as the one in StopThreads, check its condition now
    // instead of at its next timeout.
    m_Link.Time().WakeSleepers();
}

void DeviceSession::StopThreads()
{
    // A held worker is woken, a pending read ends and any sleep ends at once, so both threads
    // can leave now.
    m_StopThreads = 1;
    m_SignalHistory.Lost(m_Link.Time().NowMs());
    m_Gate.Stop();
    if (SerialPort* port = Port()) port->Cancel();
    m_Link.Time().WakeSleepers();
    const auto bothExited = [this] { return m_WorkerExited == 1 && m_AnimExited == 1; };
    int waits = 0;
    // At most 20 rounds of up to 50 ms each, about one second, after which it gives up and logs
    // the count.
    for (; waits < 20; ++waits) {
        if (bothExited()) break;
        m_Link.Time().SleepUnless(50, bothExited);
    }
    if (waits == 20) DebugOut::Write("Counter=20\r\n");
}

void DeviceSession::JoinThreads()
{
    // The worker that runs Disconnect itself leaves the joining to the window thread.
    if (OnSessionWorkerThread()) return;
    if (!Running()) return;
    // A worker waiting for its message box would wait for this very thread to show it.
    CurrentBackend().DismissThreadBoxes(true);
    if (m_pAnimThread.joinable()) m_pAnimThread.join();
    if (m_pWorkerThread.joinable()) m_pWorkerThread.join();
    CurrentBackend().DismissThreadBoxes(false);
}

void DeviceSession::EndSession()
{
    if (!Running()) return;
    // The order matters. The stop must come first, or the joins would wait on threads that keep
    // running, and the port closes only once no thread can use it.
    StopThreads();
    JoinThreads();
    ClosePort(m_Link);
}

void DeviceSession::PauseWorker(const std::string& tag, PauseLines lines)
{
    // Each pause keeps a wait cursor alive until its matching ResumeWorker.
    m_Pauses.push_back({std::make_unique<WaitCursor>(), tag, lines});
    if (lines == PauseLines::Waiting) DebugOut::Write(tag + ": Esperant ...\r\n");
    else DebugOut::Write(tag + ": Thread Pausat ...\r\n");
    // Holds the worker at its next step and returns once none runs: from here on the port
    // and the session's texts belong to the caller, even while the worker waits elsewhere.
    m_Gate.Pause();
    if (lines == PauseLines::Waiting) DebugOut::Write(tag + ": Thread Pausat ...\r\n");
}

void DeviceSession::ResumeWorker()
{
    m_Gate.Resume();
    if (m_Pauses.empty()) return;
    // Pauses are undone last in, first out, so nested pauses release their cursors in reverse
    // order. A resume with no pause left only resumes the gate.
    HeldPause held = std::move(m_Pauses.back());
    m_Pauses.pop_back();
    held.cursor.reset();
    if (held.lines == PauseLines::Activated)
        DebugOut::Write(held.tag + ": Thread Activat ...\r\n");
}

namespace {
std::string BaudFile(const DeviceSession& s)
{
    return ProgramFile(s.m_ProgramDir, "telvarion.cfg");
}
} // namespace

int DeviceSession::LoadBaudIndex()
{
    std::string bytes;
    if (!ReadWholeFile(BaudFile(*this), bytes)) {
        m_BaudIndex = 2;
        m_SavedBaudIndex = -1;
        return 0;
    }
    // Only the first byte counts. "3" gives index 3, taken as already saved; an empty file or "7"
    // gives index 2 with nothing saved; any other byte, such as "x", gives index 0.
    const char c = bytes.empty() ? '\0' : bytes[0];
    if (c >= '0' && c <= '4') {
        m_BaudIndex = c - '0';
        m_SavedBaudIndex = c - '0';
    } else if (bytes.empty() || (c >= '5' && c <= '9')) {
        // No usable speed: start at 38400 and rewrite the file once a modem answers.
        m_BaudIndex = 2;
        m_SavedBaudIndex = -1;
    } else {
        m_BaudIndex = 0;
        m_SavedBaudIndex = 0;
    }
    // Returns 0 only when the file cannot be read; the index is set either way.
    return 1;
}

int DeviceSession::SaveBaudIndex(int index)
{
    if (index == m_SavedBaudIndex) return 1;
    if (index < 0 || index > 9) return 0; // the file holds a single digit
    const std::string digit(1, char('0' + index));
    if (!WriteFileAtomic(BaudFile(*this), digit)) return 0;
    // The saved index changes only after a successful write, so a failed save is tried again on
    // the next call.
    m_SavedBaudIndex = index;
    return 1;
}

void DeviceSession::ReopenAtBaud(int index)
{
    m_BaudIndex = index;
    // The result of the save is ignored: the port is reopened at the new index even if the file
    // was not written.
    SaveBaudIndex(index);
    DebugOut::Write("Closing COM...\r\n");
    ClosePort(m_Link);
    DebugOut::Write("Opening COM...\r\n");
    OpenPort(m_Link, m_ComPort, index);
}

int DeviceSession::ApnMatchesConfig()
{
    const CasterConfig& cfg = m_CasterConfig;
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return m_ApnName == cfg.m_CarrierApn && m_ApnUser == cfg.m_CarrierUser &&
           m_ApnPassword == cfg.m_CarrierPassword;
}

void DeviceSession::CopyApnToConfig()
{
    CasterConfig& cfg = m_CasterConfig;
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    cfg.m_CarrierApn = m_ApnName;
    cfg.m_CarrierUser = m_ApnUser;
    cfg.m_CarrierPassword = m_ApnPassword;
    cfg.m_Carrier = "yes";
}

int DeviceSession::FindServer()
{
    if (m_SrvAddress == "null" || m_SrvPort == "null") return -2;
    const CasterConfig& cfg = m_CasterConfig;
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const bool device = !(m_SrvIsDevice == "0");
    for (int i = 0; i < cfg.m_ServerCount && i < kMaxServers; ++i) {
        const CasterServer& e = cfg.m_Servers[i];
        if (!(e.m_Address == m_SrvAddress.view()) || !(e.m_Port == m_SrvPort.view())) continue;
        if (device) {
            if (e.m_IsDevice == "1") return i;
        } else if (e.m_IsDevice == "0" && e.m_User == m_SrvUser.view() &&
                   e.m_Password == m_SrvPassword.view()) {
            return i;
        }
    }
    return -1;
}

void DeviceSession::SelectServer(int index)
{
    CasterConfig& cfg = m_CasterConfig;
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    cfg.m_ServerIndex = std::to_string(index);
    cfg.m_AuthUser = m_SrvUser;
    cfg.m_AuthPassword = m_SrvPassword;
}

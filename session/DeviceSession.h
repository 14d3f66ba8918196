#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/CasterConfig.h"
#include "link/Link.h"
#include "platform/FixedText.h"
#include "session/SessionWindow.h"
#include "session/SignalHistory.h"
#include "session/WorkerGate.h"
#include "ui/Backend.h"

class Clock;
class SerialPort;

// One accepted STR record of a caster's source table: the fields the modem needs (1, 2, 3,
// 12, 15) and those a surveyor chooses by (4, 6, 7, 8, 9, 10, 11, 17); a field the record
// does not have stays empty.
struct SourceEntry {
    FixedText<100> m_Mountpoint;
    FixedText<100> m_Identifier;
    FixedText<100> m_Format;
    FixedText<100> m_Solution;
    FixedText<100> m_Authentication;
    FixedText<100> m_FormatDetails;
    FixedText<100> m_NavSystem;
    FixedText<100> m_Network;
    FixedText<100> m_Country;
    FixedText<100> m_Latitude;
    FixedText<100> m_Longitude;
    FixedText<100> m_Nmea;
    FixedText<100> m_Bitrate;
};

// How a pause writes its debug lines.
enum class PauseLines {
    Waiting,   // "<tag>: Esperant ..." before the pause, "<tag>: Thread Pausat ..." once held
    Activated, // "<tag>: Thread Pausat ..." before the pause, "<tag>: Thread Activat ..." after
};

// The session with one modem: the record (port, threads and flags, the modem's last replies,
// the last source table, the caster configuration), its worker and animation threads and the
// pause protocol. The main window owns it; dialogs take it.
struct DeviceSession {
    DeviceSession() { m_Link.stop = &m_StopThreads; }
    // programDir holds telvarion.cfg and ntripcfg.txt; port is the program's serial line.
    DeviceSession(std::string programDir, SerialPort& port, Clock& clock);
    ~DeviceSession(); // stops and joins a running session
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    CasterConfig m_CasterConfig;
    std::string m_ProgramDir; // where telvarion.cfg and ntripcfg.txt live

    LinkContext m_Link; // m_Link.port is m_hPort, m_Link.m_Reading is m_Reading
    SessionWindow* m_Window = nullptr; // the main window; null for a session without one

    std::thread m_pWorkerThread;
    std::thread m_pAnimThread;
    WorkerGate m_Gate; // the pause protocol

    std::atomic<int> m_StopThreads{0};
    std::atomic<int> m_WorkerExited{1};
    std::atomic<int> m_AnimExited{1};
    std::atomic<int> m_Connected{0};
    std::atomic<int> m_Mode{-1}; // 1 server, 2 client, -1 none yet
    std::atomic<int> m_ComPort{0};
    // The device COM m_ComPort was when the session began: the scan reopens only that one,
    // since a COM number without its adapter may name another device of the machine.
    std::string m_ComDevice;
    std::atomic<int> m_BaudIndex{-1};
    std::atomic<int> m_SavedBaudIndex{-1};
    std::atomic<int> m_StreamState{2};
    std::atomic<int> m_AutoConnect{0};

    FixedText<20> m_SerialNumber;
    FixedText<20> m_FirmwareVersion;
    FixedText<25> m_ServerIP;
    FixedText<25> m_Imei;
    FixedText<100> m_ApnName;
    FixedText<50> m_ApnUser;
    FixedText<50> m_ApnPassword;
    FixedText<200> m_CfgReply;
    FixedText<100> m_AddrReply;
    FixedText<100> m_SrvAddress;
    FixedText<50> m_SrvPort;
    FixedText<50> m_SrvMountpoint;
    FixedText<50> m_SrvUser;
    FixedText<50> m_SrvPassword;
    FixedText<4> m_SrvIsDevice;
    FixedText<200> m_GgaReply;
    FixedText<25> m_GpsMode;
    FixedText<25> m_GpsLatitude;
    FixedText<25> m_GpsLongitude;
    FixedText<25> m_GpsSource;
    FixedText<5> m_GpsPort;
    FixedText<200> m_BrdReply;
    FixedText<2> m_RelayEnabled;

    // Progress counters for observers that drive a session without a window (the
    // command-line tool): speeds found, cycles that ended before polling, polling turns the
    // modem answered.
    std::atomic<int> m_DetectCount{0};
    std::atomic<int> m_CyclesEnded{0};
    std::atomic<int> m_PollTurns{0};
    // The polling values of the last turn: APN state, SIM state, signal level (-1 none yet).
    std::atomic<int> m_ApnState{0};
    std::atomic<int> m_SimState{0};
    std::atomic<int> m_SignalLevel{-1};
    // The polling's levels over the session (from its start), with a gap where the modem was
    // lost; read by the diagnostics window from any thread.
    SignalHistory m_SignalHistory;

    int m_ComPorts[64] = {};
    int m_ComPortCount = 0;

    // Last source table (every accepted record, in stream order).
    std::vector<SourceEntry> m_Source;
    int m_SourceCount = 0;

    SerialPort* Port() { return m_Link.port; }

    // Threads. StartSession needs the port open, m_ComPort set and the previous session's
    // threads stopped; the worker and animation threads work on m_Window.
    void StartSession();
    void StopThreads();
    // Joins both threads (after StopThreads); nothing of the session runs afterwards.
    void JoinThreads();
    bool Running() const { return m_pWorkerThread.joinable() || m_pAnimThread.joinable(); }
    // Stop, join and close the port; the modem is told nothing.
    void EndSession();
    static int SessionWorker(DeviceSession* session);
    // Sets a flag the threads' sleeps test (stop, exited) and wakes them to see it now.
    void RaiseFlag(std::atomic<int>& flag);
    static int AnimationThread(DeviceSession* session);

    // The pause protocol, on the user-interface thread: from PauseWorker's return until
    // ResumeWorker the port and the record belong to the caller. Shows the wait cursor.
    void PauseWorker(const std::string& tag, PauseLines lines = PauseLines::Waiting);
    void ResumeWorker();

    // telvarion.cfg: the line speed index found last.
    int LoadBaudIndex();
    int SaveBaudIndex(int index);
    // The port again at another speed (the modem was told to change it); not examined.
    void ReopenAtBaud(int index);

    // The configuration query's use of the caster list (under its mutex).
    int ApnMatchesConfig();
    void CopyApnToConfig();
    int FindServer();
    void SelectServer(int index);

    // What a session read from the modem, emptied when the modem is lost or the session ends;
    // the caster the modem is set to and the relay flag stay until the next query.
    void ClearModemTexts()
    {
        m_ServerIP.Clear();
        m_FirmwareVersion.Clear();
        m_SerialNumber.Clear();
        m_Imei.Clear();
        m_ApnName.Clear();
        m_ApnUser.Clear();
        m_ApnPassword.Clear();
        m_GpsLatitude.Clear();
        m_GpsLongitude.Clear();
        m_GpsMode.Clear();
        m_GpsSource.Clear();
        m_GpsPort.Clear();
    }

private:
    struct HeldPause {
        std::unique_ptr<WaitCursor> cursor;
        std::string tag;
        PauseLines lines;
    };
    std::vector<HeldPause> m_Pauses; // one per PauseWorker still waiting for its ResumeWorker
};

// Holds the worker paused for a scope and resumes on every way out; Resume() earlier where
// the worker must run again before the scope ends.
class WorkerPause {
public:
    WorkerPause(DeviceSession& s, const std::string& tag, PauseLines lines = PauseLines::Waiting)
        : s_(&s)
    {
        s.PauseWorker(tag, lines);
    }
    ~WorkerPause() { Resume(); }
    void Resume()
    {
        if (s_) s_->ResumeWorker();
        s_ = nullptr;
    }
    WorkerPause(const WorkerPause&) = delete;
    WorkerPause& operator=(const WorkerPause&) = delete;

private:
    DeviceSession* s_;
};

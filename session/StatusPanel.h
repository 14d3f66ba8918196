#pragma once
#include <string>

class Dialog;
struct DeviceSession;

// The worker's polling values; the SIM line and the signal icon read and write them.
struct PollState {
    int apnState = 0;
    int simState = 0;
    int signal = -1;
    int shownSignal = -10;
    int failed = 0;
    int failures = 0;
};

// Display rules of the main window's status panel. They read the session (and its caster
// configuration under its mutex) and set controls of `w`; callers outside the session worker
// hold the worker paused (PauseWorker) while they use them.
std::string SerialLine(const DeviceSession& s);
std::string GpsLine(const DeviceSession& s);
// Server mode: 1007, 1008 and 1023 from the public IP; relayOnly sets 1023 alone.
void ServerIpRule(Dialog& w, const DeviceSession& s, bool relayOnly = false);
// 1023's text, coloured red while the public IP is "null\r\n", green otherwise.
void SetServerActivity(Dialog& w, const DeviceSession& s, const std::string& text);
void ServerLayout(Dialog& w, const DeviceSession& s);
// 1006-1008 for a client, by the first matching row.
void ClientLines(Dialog& w, const DeviceSession& s);
// 1004, 1029 and 1030 for a client; may set m_StreamState to 0.
void ClientIcons(Dialog& w, DeviceSession& s);
void ClientLayout(Dialog& w, DeviceSession& s);
void ReadyLine(Dialog& w, const DeviceSession& s);
// afterApnReply: applied right after an APN reply (a missing SIM then resets the signal level).
void SimLine(Dialog& w, DeviceSession& s, PollState& p, bool afterApnReply);
void SignalIcon(Dialog& w, PollState& p);

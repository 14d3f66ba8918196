/*
 * Holds the main dialog's connect path and its session helpers. OnConnect checks the chosen port,
 * opens it and switches the window to its connecting look, then StartSession resets the session
 * counters and starts the animation and worker threads. The other methods compare or copy the
 * modem's APN and server settings against the shared caster configuration, under its lock.
 */
#include <mutex>

#include "app/MainDialog.h"
#include "link/Link.h"
#include "platform/Text.h"
#include "session/ReplyParsers.h"

void CTelvarionPCDlg::OnConnect()
{
    // Only from the idle look: a running session is never joined without its stop.
    if (m_Session.m_pWorkerThread.joinable() && m_Session.m_StopThreads == 0) return;
    // A worker that ended its own session may still be finishing: it must be gone first.
    JoinThreads();
    // A selection of -1 (nothing chosen), or one at or past m_ComPortCount, means the list no
    // longer matches the known ports, so the list is refilled instead of connecting.
    const int sel = GetCurSel(IDC_COM_LIST);
    if (m_Session.m_BaudIndex == -1) LoadBaudIndex();
    if (sel < 0 || sel >= m_Session.m_ComPortCount) {
        ShowMessage(this, "ComPorts not Available", "ERROR");
        FillComPortList();
        return;
    }
    // The list position indexes m_ComPorts, which holds the port number that is actually opened.
    const int com = m_Session.m_ComPorts[sel];
    if (!OpenPort(m_Session.m_Link, com, m_Session.m_BaudIndex)) {
        ShowMessage(this, "Com Port Error", "ERROR");
        return;
    }
    ShowControl(IDC_TEL, true);
    EnableControl(IDC_COM_LIST, false);
    ShowControl(IDC_CONNECT, false);
    ShowControl(IDC_DISCONNECT, true);
    m_Session.m_ComPort = com;
    m_Session.m_ComDevice = m_Session.Port()->DeviceName(com);
    // Shown before the threads start: the worker hides it once connected.
    ShowControl(IDC_ICON_UPDATE, true);
    StartSession();
}

void CTelvarionPCDlg::StartSession()
{
    JoinThreads();
    // All counters and flags are reset before the threads start, because both threads read them
    // from their first step.
    m_Session.m_Gate.Reset();
    m_Session.m_Link.m_Reading = 0;
    m_Session.m_StopThreads = 0;
    m_Session.m_WorkerExited = 0;
    m_Session.m_AnimExited = 0;
    m_Session.m_DetectCount = 0;
    m_Session.m_CyclesEnded = 0;
    m_Session.m_PollTurns = 0;
    m_Session.m_ApnState = 0;
    m_Session.m_SimState = 0;
    m_Session.m_SignalLevel = -1;
    m_Session.m_pAnimThread = std::thread(&CTelvarionPCDlg::AnimationThread, this);
    m_Session.m_pWorkerThread = std::thread(&CTelvarionPCDlg::SessionWorker, this);
}

void CTelvarionPCDlg::ResetSessionView()
{
    ShowControl(IDC_LOGO, true);
    ShowControl(IDC_PIC_CONNECTING1, true);
    SetText(IDC_TEL, "Connecting ...");
    ShowControl(IDC_TEL, true);
    for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
        ShowControl(id, false);
    m_Session.m_Connected = 0;
    for (int id : {IDC_FIRMWARE, IDC_APN_INFO, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE})
        SetText(id, "");
    ResetPanel();
    ShowControl(IDC_PIC_SERVER, false);
    ShowControl(IDC_PIC_CLIENT, false);
    Repaint();
    m_Session.m_Mode = -1;
    m_Session.m_StreamState = 2;
    m_Session.m_AutoConnect = 0;
    DeviceSession& s = m_Session;
    s.ClearModemTexts();
}

// Returns 1 only if the name, user and password all equal the stored carrier settings, otherwise
// 0.
int CTelvarionPCDlg::ApnMatchesConfig()
{
    const CasterConfig& cfg = Config();
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return m_Session.m_ApnName == cfg.m_CarrierApn && m_Session.m_ApnUser == cfg.m_CarrierUser &&
           m_Session.m_ApnPassword == cfg.m_CarrierPassword;
}

void CTelvarionPCDlg::CopyApnToConfig()
{
    CasterConfig& cfg = Config();
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    cfg.m_CarrierApn = m_Session.m_ApnName;
    cfg.m_CarrierUser = m_Session.m_ApnUser;
    cfg.m_CarrierPassword = m_Session.m_ApnPassword;
    cfg.m_Carrier = "yes";
}

// Returns -2 when the modem reported no server (the address or port is the text "null"). Otherwise
// it returns the index of the first matching configured entry, or -1 if none matches.
int CTelvarionPCDlg::FindServer()
{
    const DeviceSession& s = m_Session;
    if (s.m_SrvAddress == "null" || s.m_SrvPort == "null") return -2;
    const CasterConfig& cfg = Config();
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    // Any value other than "0" counts as a device server. Device entries match on address and port
    // alone; the others must also match user and password.
    const bool device = !(s.m_SrvIsDevice == "0");
    for (int i = 0; i < cfg.m_ServerCount && i < kMaxServers; ++i) {
        const CasterServer& e = cfg.m_Servers[i];
        if (!(e.m_Address == s.m_SrvAddress.view()) || !(e.m_Port == s.m_SrvPort.view())) continue;
        if (device) {
            if (e.m_IsDevice == "1") return i;
        } else if (e.m_IsDevice == "0" && e.m_User == s.m_SrvUser.view() &&
                   e.m_Password == s.m_SrvPassword.view()) {
            return i;
        }
    }
    return -1;
}

void CTelvarionPCDlg::SelectServer(int index)
{
    CasterConfig& cfg = Config();
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    // The index is stored as decimal text, so index 3 becomes "3".
    cfg.m_ServerIndex = std::to_string(index);
    cfg.m_AuthUser = m_Session.m_SrvUser;
    cfg.m_AuthPassword = m_Session.m_SrvPassword;
}

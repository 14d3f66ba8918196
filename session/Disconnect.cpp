#include "app/MainDialog.h"
#include "link/Link.h"
#include "platform/DebugOut.h"
#include "session/SessionThreads.h"

void CTelvarionPCDlg::StopThreads()
{
    DeviceSession& s = m_Session;
    s.m_StopThreads = 1;
    // A held worker is woken and a pending read ends at once, so both threads can leave now.
    s.m_Gate.Stop();
    if (SerialPort* port = s.Port()) port->Cancel();
    const auto bothExited = [&s] { return s.m_WorkerExited == 1 && s.m_AnimExited == 1; };
    int waits = 0;
    for (; waits < 20; ++waits) {
        if (bothExited()) break;
        m_Clock.SleepUnless(50, bothExited);
    }
    if (waits == 20) DebugOut::Write("Counter=20\r\n");
}

void CTelvarionPCDlg::JoinThreads()
{
    // The worker that runs Disconnect itself leaves the joining to the window thread.
    if (OnSessionWorkerThread()) return;
    DeviceSession& s = m_Session;
    if (!s.m_pAnimThread.joinable() && !s.m_pWorkerThread.joinable()) return;
    // A worker waiting for its message box would wait for this very thread to show it.
    CurrentBackend().DismissThreadBoxes(true);
    if (s.m_pAnimThread.joinable()) s.m_pAnimThread.join();
    if (s.m_pWorkerThread.joinable()) s.m_pWorkerThread.join();
    CurrentBackend().DismissThreadBoxes(false);
}

void CTelvarionPCDlg::Disconnect()
{
    DeviceSession& s = m_Session;
    WaitCursor cursor;
    EnableControl(IDC_DISCONNECT, false);
    ShowControl(IDC_ICON_UPDATE, false);
    StopThreads();
    // Nothing of the session runs once the port is closed and the record is emptied.
    JoinThreads();
    ClosePort(s.m_Link);
    s.m_Mode = -1;
    s.m_Connected = 0;
    s.ClearModemTexts();
    SetText(IDC_FIRMWARE, "");
    SetText(IDC_TEL, "");
    ShowControl(IDC_CONNECT, true);
    ShowControl(IDC_DISCONNECT, false);
    EnableControl(IDC_DISCONNECT, true);
    EnableControl(IDC_COM_LIST, true);
    cursor.Restore();
    ResetPanel();
}

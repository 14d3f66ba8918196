#include "app/MainDialog.h"
#include "link/Link.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "session/ReplyParsers.h"

void CTelvarionPCDlg::OnConnect()
{
    // Only from the idle look: a running session is never joined without its stop.
    if (m_Session.m_pWorkerThread.joinable() && m_Session.m_StopThreads == 0) return;
    // A worker that ended its own session may still be finishing: it must be gone first.
    m_Session.JoinThreads();
    const int sel = GetCurSel(IDC_COM_LIST);
    if (m_Session.m_BaudIndex == -1) m_Session.LoadBaudIndex();
    if (sel < 0 || sel >= m_Session.m_ComPortCount) {
        ShowMessage(this, "ComPorts not Available", "ERROR");
        FillComPortList();
        return;
    }
    const int com = m_Session.m_ComPorts[sel];
    if (!OpenPort(m_Session.m_Link, com, m_Session.m_BaudIndex)) {
        std::string text = "Com Port Error";
        // A device refused for want of a group membership: the one cause the user can fix.
        if (SerialPort* port = m_Session.Port(); port && !port->LastErrorAdvice().empty())
            text += "\n" + port->LastErrorAdvice();
        ShowMessage(this, text, "ERROR");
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
    m_Session.StartSession();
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


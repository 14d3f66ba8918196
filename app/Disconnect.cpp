#include "app/MainDialog.h"
#include "link/Link.h"
#include "platform/DebugOut.h"

void CTelvarionPCDlg::Disconnect()
{
    DeviceSession& s = m_Session;
    WaitCursor cursor;
    EnableControl(IDC_DISCONNECT, false);
    ShowControl(IDC_ICON_UPDATE, false);
    s.StopThreads();
    // Nothing of the session runs once the port is closed and the record is emptied.
    s.JoinThreads();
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
    // An adapter plugged or pulled during the session.
    if (m_DevicesChangedInSession.exchange(false)) PostComListRefill();
    cursor.Restore();
    ResetPanel();
}

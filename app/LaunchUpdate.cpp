#include "app/MainDialog.h"
#include "link/Link.h"
#include "update/UpdateDialog.h"

void CTelvarionPCDlg::OnLaunchUpdate()
{
    DeviceSession& s = m_Session;
    // The update talks to the engine alone: the session's threads are gone, not just asked.
    s.StopThreads();
    s.JoinThreads();
    ClosePort(s.m_Link);
    {
        cUpdateDialog dlg(&s, this);
        dlg.DoModal();
    }
    // Not examined: a port that does not open shows at the restarted worker's scan.
    OpenPort(s.m_Link, s.m_ComPort, s.m_BaudIndex);
    s.m_Link.Time().Sleep(200);
    s.StartSession();
}

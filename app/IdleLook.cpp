#include "app/MainDialog.h"
#include "platform/Clock.h"
#include "platform/DebugOut.h"

void CTelvarionPCDlg::ResetPanel()
{
    ShowControl(IDC_LOGO, true);
    ShowControl(IDC_PIC_CONNECTING1, true);
    ShowControl(IDC_PIC_CLIENT, false);
    ShowControl(IDC_PIC_SERVER, false);
    ShowControl(IDC_ICON_CASTER, true);
    for (int id :
         {IDC_ICON_RELAY, IDC_ICON_APN, IDC_ICON_GPS, IDC_ICON_TO_SERVER, IDC_ICON_TO_CLIENT,
          IDC_ICON_LINK, IDC_ICON_UNLINK, IDC_GREY_SIM, IDC_GREY_TRIPOD, IDC_GREY_ARROWS,
          IDC_GREY_PLUG, IDC_CONFIG_GROUP, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE, IDC_SER1,
          IDC_AUTH1, IDC_POSITION, IDC_AUTO_CONNECTION, IDC_APN_INFO})
        ShowControl(id, false);
    for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
        ShowControl(id, false);
}

int CTelvarionPCDlg::AnimationThread(CTelvarionPCDlg* dlg)
{
    DeviceSession& s = dlg->m_Session;
    Clock& clock = s.m_Link.Time();
    bool shown = false;
    dlg->Repaint();
    const auto stopping = [&s] { return s.m_StopThreads.load() == 1; };
    while (!stopping()) {
        if (s.m_Connected == 1 && !shown) {
            dlg->ShowControl(IDC_LOGO, false);
            dlg->ShowControl(IDC_TEL, false);
            for (int id = IDC_PIC_CONNECTING1; id <= IDC_PIC_CONNECTING1 + 4; ++id)
                dlg->ShowControl(id, false);
            dlg->ShowControl(IDC_GREY_SIM, true);
            dlg->ShowControl(IDC_GREY_TRIPOD, true);
            dlg->ShowControl(IDC_GREY_ARROWS, true);
            dlg->ShowControl(IDC_GREY_PLUG, false);
            shown = true;
        } else if (s.m_Connected != 1 && shown) {
            for (int id : {IDC_GREY_SIM, IDC_GREY_TRIPOD, IDC_GREY_ARROWS, IDC_GREY_PLUG})
                dlg->ShowControl(id, false);
            shown = false;
        }
        // Wakes early on a stop so Disconnect does not wait out the period.
        clock.SleepUnless(100, stopping);
    }
    s.m_AnimExited = 1;
    DebugOut::Write("Sortim Thread Animació\r\n");
    return 0;
}

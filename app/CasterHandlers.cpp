#include <mutex>
#include <string>

#include "app/MainDialog.h"
#include "caster/CasterDialogs.h"
#include "caster/CasterLink.h"
#include "platform/Text.h"
#include "ui/Backend.h"

void CTelvarionPCDlg::OnCasterIcon()
{
    cCasterDialog dlg(&Config(), m_Session.m_ProgramDir, this);
    RefreshAfterCasterDialog(dlg.DoModal());
}

void CTelvarionPCDlg::RefreshAfterCasterDialog(int dialogResult)
{
    if (dialogResult == IDCANCEL || m_Session.m_Connected.load() != 1) return;
    // The worker empties the modem's texts when it loses the modem: read them with it held,
    // and only if the modem is still there.
    WorkerPause pause(m_Session, "CASTER");
    if (m_Session.m_Connected.load() != 1) return;
    if (!(m_Session.m_GpsSource == "TRIMBLE" || m_Session.m_GpsSource == "UNKNOWN")) return;

    std::string server, auth;
    bool streaming = false;
    {
        const CasterConfig& cfg = Config();
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const bool authYes = cfg.m_Auth == "yes";
        // As the status lines: the entry m_ServerIndex names, whether or not it was chosen here.
        const int i = Text::ToInt(cfg.m_ServerIndex.view());
        const bool inList = i >= 0 && i < cfg.m_ServerCount && i < kMaxServers;
        if (cfg.m_ServerCount == 0) {
            server = "Svr:";
            auth = "Authorization:";
        } else if (m_Session.m_StreamState.load() == 1) {
            server = Text::Format("Svr: %s /%s", m_Session.m_SrvAddress.c_str(),
                                  m_Session.m_SrvMountpoint.c_str());
            auth = authYes ? Text::Format("Authorization: yes (%s)", m_Session.m_SrvUser.c_str())
                           : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
            streaming = true;
        } else if (!inList) {
            // An index outside the list reads like an empty list.
            server = "Svr:";
            auth = "Authorization:";
        } else {
            server = Text::Format("Svr: %s", cfg.m_Servers[size_t(i)].m_Name.c_str());
            auth = authYes ? Text::Format("Authorization: %s (%s)", cfg.m_Auth.c_str(),
                                          cfg.m_AuthUser.c_str())
                           : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
        }
    }
    SetText(IDC_SER1, server);
    SetText(IDC_AUTH1, auth);
    if (streaming) {
        ShowControl(IDC_ICON_LINK, false);
        ShowControl(IDC_ICON_UNLINK, true);
    }
}

void CTelvarionPCDlg::OnCasterLink()
{
    if (CasterLinkClicked(m_Session, *this)) CloseWindow(0);
}

void CTelvarionPCDlg::StopCasterConnection()
{
    FinishCasterConnection(m_Session, *this);
}

void CTelvarionPCDlg::ConnectDevice()
{
    if (ConnectToDevice(m_Session, *this)) CloseWindow(0);
}

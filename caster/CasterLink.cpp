#include <mutex>
#include <optional>
#include <string>

#include "app/MainDialog.h"
#include "caster/ConnectDialog.h"
#include "caster/SourceTable.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "platform/DebugOut.h"
#include "platform/Text.h"
#include "session/StatusPanel.h"
#include "ui/Backend.h"

namespace {
// "#STOPCONNECTION" is repeated while "<OK" does not come; a modem that is gone would keep
// the window busy for ever, so it is given up after as many sends as the other exchanges.
constexpr int kStopConnectionAttempts = 6;

std::optional<CasterServer> CurrentEntry(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const CasterServer* e = CurrentServer(cfg);
    if (!e) return std::nullopt;
    return *e;
}

bool MountpointAutoOn(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return cfg.m_MountpointAuto == "yes";
}

std::string FixedMountpoint(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return cfg.m_Mountpoint.str();
}
} // namespace

void CTelvarionPCDlg::OnCasterLink()
{
    DeviceSession& s = m_Session;
    if (s.m_Connected != 1) return;
    if (s.m_StreamState == 1) {
        StopCasterConnection();
        return;
    }
    const std::optional<CasterServer> e = CurrentEntry(s.m_CasterConfig);
    if (!e) {
        ShowMessage(this, CasterMsg::kNoCaster, CasterMsg::kError);
        return;
    }
    if (e->m_IsDevice == "1") {
        ConnectDevice();
        return;
    }
    if (MountpointAutoOn(s.m_CasterConfig)) {
        // This pause has its own debug lines: "Thread Pausat" before it, no "Esperant".
        DebugOut::Write("CONNECTMOUNTPOINT: Thread Pausat ...\r\n");
        std::optional<WaitCursor> cursor(std::in_place);
        s.m_Gate.Pause();
        const int outcome =
            ConnectToMountpoint(s, FixedMountpoint(s.m_CasterConfig), ConnectVariant::Fixed, this);
        if (outcome == kConnectOk) CloseWindow(0);
        s.m_Gate.Resume();
        cursor.reset();
        DebugOut::Write("CONNECTMOUNTPOINT: Thread Activat ...\r\n");
        return;
    }
    PauseWorker("CONNECT");
    {
        CursorBreak normal; // the chooser is used with the normal cursor
        if (FetchSourceTable(s, &normal)) {
            cConnectDialog chooser(&s, this);
            chooser.DoModal();
        }
    }
    ResumeWorker();
}

void CTelvarionPCDlg::StopCasterConnection()
{
    DeviceSession& s = m_Session;
    if (ShowMessage(this, "\xC2\xBF" "Do you want to finish current connection?", "Attention",
                    MB_YESNO) != IDYES)
        return;
    PauseWorker("DISCONNECT");
    if (!CommandExpectN(s.m_Link, Tok::kOkLine, Cmd::kStopConnection, 0,
                        kStopConnectionAttempts)) {
        ShowMessage(this, "Error");
        ResumeWorker();
        return;
    }
    s.m_StreamState = 2;
    ShowMessage(this, "Connection Finished");
    ShowControl(IDC_ICON_LINK, true);
    ShowControl(IDC_ICON_UNLINK, false);

    const CasterConfig& cfg = s.m_CasterConfig;
    std::string l1, l2, l3;
    {
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        if (!e) {
            // No current entry: the lines of an empty caster list.
            l1 = "Svr:";
            l2 = "Authorization:";
            l3 = GpsLine(s);
        } else if (e->m_IsDevice != "0") {
            l1 = "Server: " + e->m_Name.str();
            l2 = Text::Format("TELVARION IP: %s", e->m_Address.c_str());
            l3 = Text::Format("TELVARION Port: %s", e->m_Port.c_str());
        } else {
            l1 = Text::Format("Svr: %s", e->m_Name.c_str());
            l2 = cfg.m_Auth == "yes" ? Text::Format("Authorization: %s (%s)", cfg.m_Auth.c_str(),
                                                    cfg.m_AuthUser.c_str())
                                     : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
            l3 = GpsLine(s);
        }
    }
    SetText(IDC_SER1, l1);
    SetText(IDC_AUTH1, l2);
    SetText(IDC_POSITION, l3);
    ResumeWorker();
}

void CTelvarionPCDlg::ConnectDevice()
{
    DeviceSession& s = m_Session;
    const std::optional<CasterServer> e = CurrentEntry(s.m_CasterConfig);
    if (!e) {
        ShowMessage(this, CasterMsg::kNoCaster, CasterMsg::kError);
        return;
    }
    PauseWorker("CONNECT2");
    if (CommandExpect(s.m_Link, Tok::kEngineOk,
                      Cmd::Connect2Line(e->m_Address.view(), e->m_Port.view()))) {
        ShowMessage(this, CasterMsg::kConfigured);
        // The held worker is stopped with the window; the pause is released after.
        CloseWindow(0);
        ResumeWorker();
        return;
    }
    ShowMessage(this, "Error");
    ResumeWorker();
}

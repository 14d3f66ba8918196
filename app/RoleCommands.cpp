#include "app/MainDialog.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "session/ExchangeProgress.h"

namespace {

void ChangeRole(CTelvarionPCDlg& dlg, const char* question, const char* tag, std::string_view line,
                const char* done, const char* working)
{
    DeviceSession& s = dlg.Session();
    if (s.m_Connected == 0) return;
    if (ShowMessage(&dlg, question, "Attention", MB_YESNO) != IDYES) return;
    dlg.PauseWorker(tag);
    int acknowledged = 0;
    RunExchange(&dlg, working, [&](ExchangeProgress&) {
        acknowledged = CommandExpectN(s.m_Link, Tok::kOkLine, line, 5, 0);
    });
    // Still paused while the box is open: the worker must not poll a modem that restarts.
    ShowMessage(&dlg, acknowledged ? done : "Telvarion Error");
    // The new role reaches the panel through the worker's fresh configuration query.
    s.m_Connected = 0;
    dlg.ResumeWorker();
}

} // namespace

void CTelvarionPCDlg::OnServerMode()
{
    ChangeRole(*this, "Change to SERVER mode?", "C2S", Cmd::kModeBase, "Telvarion SERVER",
               "Changing the modem to SERVER mode...");
}

void CTelvarionPCDlg::OnClientMode()
{
    ChangeRole(*this, "Change to CLIENT mode?", "S2C", Cmd::kModeRover, "Telvarion CLIENT",
               "Changing the modem to CLIENT mode...");
}

void CTelvarionPCDlg::OnAutoConnection()
{
    const bool enable = GetCheck(IDC_AUTO_CONNECTION);
    const char* question = enable ? "Enable Autoconnection mode?" : "Disable Autoconnection mode?";
    if (ShowMessage(this, question, "Attention", MB_YESNO) != IDYES) {
        SetCheck(IDC_AUTO_CONNECTION, !enable); // the box toggled itself on the click
        return;
    }
    PauseWorker(enable ? "AutoConnect YES" : "AutoConnect NO");
    // The outcome is not examined: the box keeps the user's choice.
    RunExchange(this, enable ? "Enabling automatic connection..." : "Disabling automatic connection...",
                [&](ExchangeProgress&) {
                    CommandExpect(m_Session.m_Link, Tok::kOkLine,
                                  enable ? Cmd::kAutoOn : Cmd::kAutoOff);
                });
    m_Session.m_AutoConnect = enable ? 1 : 0;
    ResumeWorker();
}

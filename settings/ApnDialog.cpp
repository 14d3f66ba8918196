#include <mutex>
#include <string>

#include "caster/CasterDialogs.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "session/ExchangeProgress.h"
#include "settings/SettingsDialogs.h"
#include "ui/Backend.h"

bool HasLineBreak(std::string_view value)
{
    return value.find_first_of("\r\n") != std::string_view::npos;
}

cConfigurarAPN::cConfigurarAPN(CasterConfig* cfg, DeviceSession* session, Dialog* parent)
    : Dialog(101, parent), m_pConfig(cfg), m_pSession(session)
{
    On(IDC_APN_OK, ControlEvent::Clicked, [this] { OnApply(); });
    On(IDC_APN_CANCEL, ControlEvent::Clicked, [this] { EndDialog(0); });
}

void cConfigurarAPN::OnInitDialog()
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_pConfig->mutex);
        SetText(IDC_APN_NAME, m_pConfig->m_CarrierApn.str());
        SetText(IDC_APN_USER, m_pConfig->m_CarrierUser.str());
        SetText(IDC_APN_PASSWORD, m_pConfig->m_CarrierPassword.str());
        SetCheck(IDC_APN_AUTOMATIC, m_pConfig->m_Carrier == "no");
    }
    SetText(IDC_APN_IMEI, m_pSession->m_Imei.str());
}

void cConfigurarAPN::OnApply()
{
    // Taken as the record keeps them, so what is compared is what would be stored and sent.
    const CfgText apn(GetText(IDC_APN_NAME, kEditLimit));
    const CfgText user(GetText(IDC_APN_USER, kEditLimit));
    const CfgText password(GetText(IDC_APN_PASSWORD, kEditLimit));
    if (HasLineBreak(apn.view()) || HasLineBreak(user.view()) || HasLineBreak(password.view())) {
        ShowMessage(this, SettingsMsg::kApnLineBreak, SettingsMsg::kAttention);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_pConfig->mutex);
        if (apn == m_pConfig->m_CarrierApn && user == m_pConfig->m_CarrierUser &&
            password == m_pConfig->m_CarrierPassword) {
            EndDialog(1);
            return;
        }
    }
    if (ShowMessage(this, SettingsMsg::kApnQuestion, SettingsMsg::kAttention, MB_YESNO) != IDYES)
        return;

    bool saved;
    {
        // m_Carrier stays: the file keeps the values only while it is "yes".
        std::lock_guard<std::recursive_mutex> lock(m_pConfig->mutex);
        m_pConfig->m_CarrierApn = apn;
        m_pConfig->m_CarrierUser = user;
        m_pConfig->m_CarrierPassword = password;
        saved = SaveCasterConfig(*m_pConfig, m_pSession->m_ProgramDir);
    }
    if (!saved) ReportFailedSave(this, m_pSession->m_ProgramDir);

    DeviceSession& s = *m_pSession;
    WorkerPause pause(s, "APN");
    bool configured = false;
    RunExchange(this, "Sending the APN to the modem...", [&](ExchangeProgress&) {
        // All three go, whatever the outcome of the others.
        int acknowledged = 0;
        acknowledged += CommandExpect(s.m_Link, Tok::kOkLine, Cmd::ApnLine(apn.view()));
        acknowledged += CommandExpect(s.m_Link, Tok::kOkLine, Cmd::UserLine(user.view()));
        acknowledged += CommandExpect(s.m_Link, Tok::kOkLine, Cmd::PasswordLine(password.view()));
        if (acknowledged != 3) return;
        if (!CommandExpect(s.m_Link, Tok::kOkLine, Cmd::kSave)) return;
        // The modem restarts: whether it said so first makes no difference.
        CommandExpect(s.m_Link, Tok::kOkLine, Cmd::kReset);
        configured = true;
    });
    // The worker stays held while the box is up. A modem that restarts quickly would go on
    // answering the polls and its new APN would never be read: start the session over.
    ShowMessage(this, configured ? SettingsMsg::kApnDone : SettingsMsg::kApnError);
    if (configured) s.m_Connected = 0;
    pause.Resume();
    if (configured) EndDialog(1);
}

/*
 * Dialog that turns the modem's relay upload on or off with one command and records the outcome in
 * the session. The checkbox only enables or greys the information fields; Apply pauses the worker,
 * sends the set command with retries, and on an acknowledgement stores "1" or "0" in
 * m_RelayEnabled, which RelayActivityLine and the dialog's initial check read.
 */
#include <string>

#include "link/Commands.h"
#include "link/Link.h"
#include "platform/Text.h"
#include "session/ExchangeProgress.h"
#include "settings/SettingsDialogs.h"
#include "ui/Backend.h"

namespace {
constexpr int kSetBrdRetries = 2; // at most three sends
constexpr int kBroadcastResult = 4;
constexpr int kInformation[] = {IDC_BRD_HOST_LABEL,       IDC_BRD_HOST,      IDC_BRD_PORT_LABEL,
                                IDC_BRD_PORT,             IDC_BRD_MOUNTPOINT_LABEL,
                                IDC_BRD_MOUNTPOINT,       IDC_BRD_TEXT};
} // namespace

std::string RelayActivityLine(const DeviceSession& s)
{
    return Text::ToInt(s.m_RelayEnabled.view()) != 0 ? "Server: ACTIVE + KVX CONNECT"
                                                      : "Server: ACTIVE";
}

cBroadcastDialog::cBroadcastDialog(DeviceSession* session, Dialog* parent)
    : Dialog(169, parent), m_pSession(session)
{
    On(IDC_BRD_ENABLE, ControlEvent::Clicked, [this] { OnEnableService(); });
    On(IDOK, ControlEvent::Clicked, [this] { OnBroadcastApply(); });
    On(IDCANCEL, ControlEvent::Clicked, [this] { EndDialog(0); });
}

void cBroadcastDialog::OnInitDialog()
{
    // The stored text goes through ToInt, so any non-zero number counts as enabled.
    const bool on = Text::ToInt(m_pSession->m_RelayEnabled.view()) != 0;
    SetCheck(IDC_BRD_ENABLE, on);
    EnableInformation(on);
    // The host, port and mountpoint are display only: fixed constants and the serial number, never
    // read back.
    SetText(IDC_BRD_HOST, std::string(Cmd::kRelayHost));
    SetText(IDC_BRD_PORT, std::string(Cmd::kRelayPort));
    SetText(IDC_BRD_MOUNTPOINT, m_pSession->m_SerialNumber.str());
    SetText(IDC_BRD_TEXT, SettingsMsg::kBrdExplanation);
}

void cBroadcastDialog::EnableInformation(bool enable)
{
    for (int id : kInformation)
        EnableControl(id, enable);
}

void cBroadcastDialog::OnEnableService()
{
    // Only the greying follows the box; nothing is sent until Apply.
    EnableInformation(GetCheck(IDC_BRD_ENABLE));
}

void cBroadcastDialog::OnBroadcastApply()
{
    DeviceSession& s = *m_pSession;
    const bool enable = GetCheck(IDC_BRD_ENABLE);
    WorkerPause pause(s, "Broadcast");
    int acknowledged = 0;
    RunExchange(this,
                enable ? "Enabling the KVX Connect upload..." : "Disabling the KVX Connect upload...",
                [&](ExchangeProgress&) {
                    // The constants always: the fields shown play no part.
                    acknowledged = CommandExpectN(s.m_Link, Tok::kOkLine, Cmd::SetBrdLine(enable),
                                                  kSetBrdRetries, 0);
                });
    // On failure m_RelayEnabled keeps its old value, so the panel's activity line stays true to
    // the modem.
    if (!acknowledged) {
        ShowMessage(this, SettingsMsg::kBrdError, SettingsMsg::kAttention);
        return; // the pause ends here, the dialog stays
    }
    // Stored only after an acknowledgement, while the worker is still held.
    s.m_RelayEnabled = enable ? "1" : "0";
    ShowMessage(this, SettingsMsg::kBrdDone, SettingsMsg::kAttention);
    pause.Resume();
    // The result 4 lets the parent tell this dialog's success apart from a plain cancel (0).
    EndDialog(kBroadcastResult);
}

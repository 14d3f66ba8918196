#include "caster/ConnectDialog.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "caster/SourceTable.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "platform/DebugOut.h"
#include "platform/Text.h"
#include "session/ExchangeProgress.h"
#include "ui/Backend.h"

namespace {
constexpr int kConnectRetries = 5;
constexpr int kConnectBudget = 512;

void ShowOutcome(int outcome, ConnectVariant variant, Dialog* owner)
{
    switch (outcome) {
    case kConnectOk: ShowMessage(owner, CasterMsg::kConfigured); break;
    case kConnectNotResponding:
        ShowMessage(owner, CasterMsg::kNotResponding, CasterMsg::kError);
        break;
    case kConnectNotAuthorized:
        ShowMessage(owner, CasterMsg::kNotAuthorized, CasterMsg::kError);
        break;
    case kConnectBadMountpoint:
        ShowMessage(owner,
                    variant == ConnectVariant::Fixed ? "Invalid Mountpoint" : "Invalid Mountpoint.",
                    CasterMsg::kError);
        break;
    case kConnectError: ShowMessage(owner, CasterMsg::kConnectionError, CasterMsg::kError); break;
    default: ShowMessage(owner, "Error"); break;
    }
}
} // namespace

int ConnectToMountpoint(DeviceSession& s, std::string_view mountpoint, ConnectVariant variant,
                        Dialog* owner)
{
    std::string line;
    {
        const CasterConfig& cfg = s.m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        if (!e) {
            ShowMessage(owner, CasterMsg::kNoCaster, CasterMsg::kError);
            return kConnectNoAnswer;
        }
        line = Cmd::ConnectLine(e->m_Version.view(), cfg.m_Auth == "yes", e->m_Address.view(),
                                e->m_Port.view(), mountpoint, cfg.m_AuthUser.view(),
                                cfg.m_AuthPassword.view());
    }

    WaitCursor cursor;
    int outcome = kConnectError;
    RunExchange(owner, "Connecting to " + std::string(mountpoint) + "...",
                [&](ExchangeProgress&) {
                    LinkContext& ctx = s.m_Link;
                    DrainInput(ctx);
                    DebugOut::Write("Sending Connect command...\r\n");
                    if (CommandExpectEither(ctx, line, Tok::kCmdOk, Tok::kCmdError,
                                            kConnectRetries, kConnectBudget) == 1) {
                        DebugOut::Write("CMD_OK received...\r\n");
                        DebugOut::Write("Waiting for <OK ...\r\n");
                        outcome = ExpectConnectOutcome(ctx);
                    } else {
                        DebugOut::Write("CMD_Error received...\r\n");
                    }
                });
    ShowOutcome(outcome, variant, owner);
    cursor.Restore();
    return outcome;
}

cConnectDialog::cConnectDialog(DeviceSession* session, Dialog* parent)
    : Dialog(166, parent), m_pSession(session)
{
    On(IDC_MOUNTPOINT_LIST, ControlEvent::SelChange, [this] { OnSelChange(); });
    On(IDOK, ControlEvent::Clicked, [this] { OnConnect(); });
}

void cConnectDialog::OnInitDialog()
{
    ResetContent(IDC_MOUNTPOINT_LIST);
    const DeviceSession& s = *m_pSession;
    const int n = std::min<int>(s.m_SourceCount, int(s.m_Source.size()));
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) AddItem(IDC_MOUNTPOINT_LIST, s.m_Source[i].m_Mountpoint.str());
    SetCurSel(IDC_MOUNTPOINT_LIST, 0);
    ShowEntry(0);
}

void cConnectDialog::OnOK() { OnConnect(); }

void cConnectDialog::OnSelChange() { ShowEntry(GetCurSel(IDC_MOUNTPOINT_LIST)); }

void cConnectDialog::ShowEntry(int i)
{
    const DeviceSession& s = *m_pSession;
    if (i < 0 || i >= s.m_SourceCount || i >= int(s.m_Source.size())) return;
    const SourceEntry& e = s.m_Source[i];
    SetText(IDC_MOUNTPOINT_NAME, Text::Format("Name: %s", e.m_Identifier.c_str()));
    SetText(IDC_MOUNTPOINT_AUTH, Text::Format("Authorization: %s",
                                              e.m_Authentication == "N" ? "None" : "Basic"));
    SetText(IDC_MOUNTPOINT_FORMAT, Text::Format("Format: %s", e.m_Format.c_str()));
    SetText(IDC_MOUNTPOINT_SOLUTION,
            Text::Format("Solution: %s", e.m_Solution == "0" ? "Simple Base" : "VRS"));
}

void cConnectDialog::OnConnect()
{
    const int i = GetCurSel(IDC_MOUNTPOINT_LIST);
    DeviceSession& s = *m_pSession;
    if (i < 0 || i >= s.m_SourceCount || i >= int(s.m_Source.size())) return;
    // A copy: the table belongs to the session, and the message boxes below let the UI run.
    const std::string mountpoint = s.m_Source[i].m_Mountpoint.str();
    const int outcome = ConnectToMountpoint(s, mountpoint, ConnectVariant::Chooser, this);
    switch (outcome) {
    case kConnectOk: EndDialog(kChooserConfigured); break;
    case kConnectNotResponding:
    case kConnectNotAuthorized:
    case kConnectBadMountpoint: EndDialog(0); break;
    default: break; // the user may try again or pick another mountpoint
    }
}

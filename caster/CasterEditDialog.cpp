/*
 * Edits one caster entry of the shared CasterConfig, or appends a new one when the index is -1.
 * OnInitDialog fills the protocol combo, then copies the entry under the config's mutex and fills
 * the fields after releasing it; OnProtocolChanged relabels the fields and, for IBSS, disables the
 * port and puts 2101 in it. OnOK reads every control first, then under the lock writes them into
 * the entry or a newly taken slot, and ends with 0 without saving any file.
 */
#include <mutex>
#include <string>

#include "caster/CasterDialogs.h"
#include "platform/Text.h"
#include "ui/Backend.h"

namespace
{
// Protocol items; the item index plus 1 is the stored version.
constexpr const char* kProtocols[] = {"NTRIP 1.0", "NTRIP 2.0", "IBSS"};
// Index of "IBSS" in kProtocols; it is stored as version "3", the value the other caster code
// tests for.
constexpr int kIbssItem = 2;
} // namespace

cCasterEditDialog::cCasterEditDialog(CasterConfig* cfg, int index, Dialog* parent)
    : Dialog(165, parent), m_pConfig(cfg), m_Index(index)
{
    On(IDC_CE_PROTOCOL, ControlEvent::SelChange, [this] { OnProtocolChanged(); });
}

void cCasterEditDialog::ApplyProtocolLabels(bool ibss)
{
    SetText(IDC_CE_ADDRESS_LABEL, ibss ? "Organization:" : "Server:");
    SetText(IDC_CE_USER_LABEL, ibss ? "Device:" : "User:");
    EnableControl(IDC_CE_PORT, !ibss);
}

void cCasterEditDialog::OnInitDialog()
{
    ResetContent(IDC_CE_PROTOCOL);
    for (const char* p : kProtocols)
        AddItem(IDC_CE_PROTOCOL, p);
    // NTRIP 1.0 is preselected so that a new entry, or an index out of range, starts with it; the
    // early return below then leaves every field empty.
    SetCurSel(IDC_CE_PROTOCOL, 0);

    CasterServer entry;
    {
        std::lock_guard<std::recursive_mutex> lock(m_pConfig->mutex);
        if (m_Index < 0 || m_Index >= m_pConfig->m_ServerCount) return;
        entry = m_pConfig->m_Servers[size_t(m_Index)];
    }
    SetText(IDC_CE_NAME, entry.m_Name.str());
    SetText(IDC_CE_ADDRESS, entry.m_Address.str());
    SetText(IDC_CE_PORT, entry.m_Port.str());
    SetText(IDC_CE_USER, entry.m_User.str());
    SetText(IDC_CE_PASSWORD, entry.m_Password.str());
    // A version outside 1..3 leaves no protocol selected.
    SetCurSel(IDC_CE_PROTOCOL, Text::ToInt(entry.m_Version.view()) - 1);
    ApplyProtocolLabels(entry.m_Version == "3");
}

void cCasterEditDialog::OnProtocolChanged()
{
    const bool ibss = GetCurSel(IDC_CE_PROTOCOL) == kIbssItem;
    ApplyProtocolLabels(ibss);
    // Choosing another protocol afterwards re-enables the port but keeps 2101 in it.
    if (ibss) SetText(IDC_CE_PORT, "2101");
}

void cCasterEditDialog::OnOK()
{
    const std::string name = GetText(IDC_CE_NAME, kEditLimit);
    const std::string address = GetText(IDC_CE_ADDRESS, kEditLimit);
    const std::string port = GetText(IDC_CE_PORT, kEditLimit);
    const std::string user = GetText(IDC_CE_USER, kEditLimit);
    const std::string password = GetText(IDC_CE_PASSWORD, kEditLimit);
    const int item = GetCurSel(IDC_CE_PROTOCOL);
    {
        CasterConfig& cfg = *m_pConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        int i = m_Index;
        if (i < 0) {
            // A full list takes no new entry.
            if (cfg.m_ServerCount < kMaxServers) i = cfg.m_ServerCount++;
        } else if (i >= cfg.m_ServerCount) {
            i = -1; // the entry no longer exists
        }
        if (i >= 0) {
            CasterServer& sv = cfg.m_Servers[size_t(i)];
            sv.m_Name = name;
            sv.m_Address = address;
            sv.m_Port = port;
            // Every stored entry becomes a non-device entry, even one that held "1" before.
            sv.m_IsDevice = "0";
            sv.m_User = user;
            sv.m_Password = password;
            sv.m_Version = std::to_string(item + 1); // "0" with no protocol selected
        }
    }
    // Ends with 0 even when the entry was not stored.
    EndDialog(0);
}

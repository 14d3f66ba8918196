/*
 * Runs the caster selection dialog over a CasterConfig that the session worker also saves under
 * its mutex. Each handler first copies what it shows into a Snapshot under that lock, then fills
 * the controls from the copy, so no control call is made while the lock is held. OnList opens the
 * caster list dialog modally, then re-reads the record and refills the server combo from it. OnOK
 * reads every control before locking, writes the chosen server's credentials, the auth flag and
 * the mountpoint into the record, saves it to the program directory, and reports a failed save
 * only after the lock is released.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "caster/CasterDialogs.h"
#include "platform/Text.h"
#include "ui/Backend.h"

namespace
{
// What the dialog shows of the record, copied under its lock so that no control call is
// made while holding it (the session worker saves under the same lock).
struct Snapshot {
    // Copied from m_HasCurrent; only the value 1 makes OnInitDialog fill the server list and the
    // authentication fields.
    int hasCurrent = 0;
    int count = 0;
    int index = 0; // m_ServerIndex as a number
    std::string authUser, authPassword, mountpoint;
    bool auth = false, mountpointAuto = false;
    std::vector<CasterServer> servers;
};

Snapshot Take(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    Snapshot s;
    s.hasCurrent = cfg.m_HasCurrent;
    // Clamped to 0..kMaxServers, so the assign below copies at most kMaxServers entries and copies
    // none when m_ServerCount is negative. Example: a count of -3 gives 0 and an empty servers
    // list.
    s.count = std::min(std::max(cfg.m_ServerCount, 0), kMaxServers);
    s.index = Text::ToInt(cfg.m_ServerIndex.view());
    s.authUser = cfg.m_AuthUser.str();
    s.authPassword = cfg.m_AuthPassword.str();
    s.mountpoint = cfg.m_Mountpoint.str();
    s.auth = cfg.m_Auth == "yes";
    s.mountpointAuto = cfg.m_MountpointAuto == "yes";
    s.servers.assign(cfg.m_Servers.begin(), cfg.m_Servers.begin() + s.count);
    return s;
}

// Tests against the clamped count, so a true result always indexes inside Snapshot::servers.
bool InList(const Snapshot& s, int i)
{
    return i >= 0 && i < s.count;
}
} // namespace

cCasterDialog::cCasterDialog(CasterConfig* cfg, std::string programDir, Dialog* parent)
    : Dialog(163, parent), m_pConfig(cfg), m_ProgramDir(std::move(programDir))
{
    On(IDC_CS_SERVER, ControlEvent::SelChange, [this] { OnServerChanged(); });
    On(IDC_CS_LIST, ControlEvent::Clicked, [this] { OnList(); });
}

void cCasterDialog::FillServerNames(const std::vector<CasterServer>& servers)
{
    ResetContent(IDC_CS_SERVER);
    for (const CasterServer& sv : servers)
        AddItem(IDC_CS_SERVER, sv.m_Name.str());
}

void cCasterDialog::PresentEntry(const CasterServer& sv)
{
    // A device entry hides the authentication box and reuses the user and password fields for its
    // address and port; other entries show user and password, with "Device:" as the label for
    // version "3".
    if (sv.m_IsDevice == "1") {
        ShowControl(IDC_CS_AUTH, false);
        SetText(IDC_CS_USER_LABEL, "IP:");
        SetText(IDC_CS_PASSWORD_LABEL, "Port:");
        SetText(IDC_CS_USER, sv.m_Address.str());
        SetText(IDC_CS_PASSWORD, sv.m_Port.str());
    } else {
        ShowControl(IDC_CS_AUTH, true);
        SetText(IDC_CS_USER_LABEL, sv.m_Version == "3" ? "Device:" : "User:");
        SetText(IDC_CS_PASSWORD_LABEL, "Password:");
        SetText(IDC_CS_USER, sv.m_User.str());
        SetText(IDC_CS_PASSWORD, sv.m_Password.str());
    }
}

void cCasterDialog::OnInitDialog()
{
    const Snapshot s = Take(*m_pConfig);
    // With no current caster the fields are cleared and the combo, check boxes and mountpoint keep
    // what the dialog template gives them.
    if (s.hasCurrent != 1) {
        SetText(IDC_CS_USER, "");
        SetText(IDC_CS_PASSWORD, "");
        return;
    }
    SetText(IDC_CS_USER, s.authUser);
    SetText(IDC_CS_PASSWORD, s.authPassword);
    ResetContent(IDC_CS_SERVER);
    // The box is only ever set here, never cleared, so with auth off it keeps the template's
    // state.
    if (s.auth) SetCheck(IDC_CS_AUTH, true);
    if (s.count > 0) {
        FillServerNames(s.servers);
        // A stored index outside the list selects nothing.
        SetCurSel(IDC_CS_SERVER, s.index);
        // The InList guard is needed before indexing servers, because the stored index is whatever
        // number the record holds.
        if (InList(s, s.index) && s.servers[size_t(s.index)].m_Version == "3")
            SetText(IDC_CS_USER_LABEL, "Device:");
    }
    SetCheck(IDC_CS_MOUNTPOINT_AUTO, s.mountpointAuto);
    SetText(IDC_CS_MOUNTPOINT, s.mountpoint);
}

void cCasterDialog::OnServerChanged()
{
    const Snapshot s = Take(*m_pConfig);
    const int i = GetCurSel(IDC_CS_SERVER);
    if (InList(s, i)) PresentEntry(s.servers[size_t(i)]);
}

void cCasterDialog::OnList()
{
    cCasterListDialog list(m_pConfig, m_ProgramDir, this);
    list.DoModal();

    const Snapshot s = Take(*m_pConfig);
    FillServerNames(s.servers);
    // An empty list after editing leaves the refilled combo empty and blanks both fields.
    if (s.count == 0) {
        SetText(IDC_CS_USER, "");
        SetText(IDC_CS_PASSWORD, "");
        return;
    }
    // Keeps the stored index while it is still in range, else falls back to the last entry.
    // Example: 3 servers and a stored index of 5 select entry 2.
    const int i = InList(s, s.index) ? s.index : s.count - 1;
    SetCurSel(IDC_CS_SERVER, i);
    const CasterServer& sv = s.servers[size_t(i)];
    SetText(IDC_CS_USER, sv.m_User.str());
    SetText(IDC_CS_PASSWORD, sv.m_Password.str());
    // PresentEntry relabels the fields and, for a device entry, replaces the user and password
    // just written with its address and port.
    PresentEntry(sv);
}

void cCasterDialog::OnOK()
{
    // All controls are read before the lock is taken, keeping control calls out of the locked
    // section.
    const int sel = GetCurSel(IDC_CS_SERVER);
    const bool auth = GetCheck(IDC_CS_AUTH); // counts even while hidden
    const std::string mountpoint = GetText(IDC_CS_MOUNTPOINT, kEditLimit);
    const bool mountpointAuto = GetCheck(IDC_CS_MOUNTPOINT_AUTO);
    bool saved = false;
    {
        CasterConfig& cfg = *m_pConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        // The selection is checked against both the unclamped m_ServerCount and kMaxServers, since
        // neither bound alone keeps the index inside m_Servers.
        if (cfg.m_HasCurrent == 1) {
            // With no entry selected there is nothing to copy: the previous server and its
            // credentials stay; the flags and the mountpoint typed here are still taken.
            if (sel >= 0 && sel < cfg.m_ServerCount && sel < kMaxServers) {
                cfg.m_AuthUser = cfg.m_Servers[size_t(sel)].m_User;
                cfg.m_AuthPassword = cfg.m_Servers[size_t(sel)].m_Password;
                cfg.m_ServerIndex = std::to_string(sel);
            }
            cfg.m_Auth = auth ? "yes" : "no";
            // An empty mountpoint turns the automatic flag off whatever the check box says.
            if (mountpoint.empty()) {
                cfg.m_Mountpoint.Clear();
                cfg.m_MountpointAuto = "no";
            } else {
                cfg.m_Mountpoint = mountpoint;
                cfg.m_MountpointAuto = mountpointAuto ? "yes" : "no";
            }
        }
        // The save runs even when m_HasCurrent is not 1 and nothing above was changed.
        saved = SaveCasterConfig(cfg, m_ProgramDir);
    }
    // Told after the lock is let go: the worker may want the list while the box is up.
    if (!saved) ReportFailedSave(this, m_ProgramDir);
    // The dialog ends with IDOK even after a failed save.
    EndDialog(IDOK);
}

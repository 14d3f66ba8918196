/*
 * Runs the caster server list: the list box shows the server names, Add and Edit open the server
 * editor modally and then refill the list, Delete closes the gap in the server array and moves the
 * current-server choice with it, and OK saves the record to the program directory. The record's
 * recursive mutex guards the server array, its count and the current-server fields. Names are
 * copied out under that lock so that the lock is released before any control is touched. Saving
 * happens only on OK; Add, Edit and Delete change the record in memory.
 */
#include <mutex>
#include <string>
#include <vector>

#include "caster/CasterDialogs.h"
#include "platform/ProgramDir.h"
#include "platform/Text.h"
#include "ui/Backend.h"

cCasterListDialog::cCasterListDialog(CasterConfig* cfg, std::string programDir, Dialog* parent)
    : Dialog(164, parent), m_pConfig(cfg), m_ProgramDir(std::move(programDir))
{
    On(IDC_CL_ADD, ControlEvent::Clicked, [this] { OnAdd(); });
    On(IDC_CL_EDIT, ControlEvent::Clicked, [this] { OnEdit(); });
    On(IDC_CL_DELETE, ControlEvent::Clicked, [this] { OnDelete(); });
}

namespace
{
// Controls are filled from a copy: the record's lock is never held across a control call.
std::vector<std::string> Names(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    std::vector<std::string> names;
    // Bounded by both the count and kMaxServers, so a count above the array size never reads past
    // it.
    for (int i = 0; i < cfg.m_ServerCount && i < kMaxServers; ++i)
        names.push_back(cfg.m_Servers[size_t(i)].m_Name.str());
    return names;
}
} // namespace

// Returns the number of entries shown.
int cCasterListDialog::FillList()
{
    const std::vector<std::string> names = Names(*m_pConfig);
    ResetContent(IDC_CL_SERVERS);
    for (const std::string& name : names)
        AddItem(IDC_CL_SERVERS, name);
    return int(names.size());
}

void cCasterListDialog::OnInitDialog()
{
    // A full list cannot grow, so Add starts disabled.
    if (FillList() >= kMaxServers) EnableControl(IDC_CL_ADD, false);
}

void cCasterListDialog::OnAdd()
{
    cCasterEditDialog editor(m_pConfig, -1, this);
    editor.DoModal();
    const int count = FillList();
    if (count >= kMaxServers) EnableControl(IDC_CL_ADD, false);
    // Also after a cancelled editor: a lone entry becomes the current one.
    std::lock_guard<std::recursive_mutex> lock(m_pConfig->mutex);
    // Only an exactly single entry is made current here; with more entries the current choice is
    // left as it was.
    if (m_pConfig->m_ServerCount == 1) {
        ChooseServer(*m_pConfig, 0);
        m_pConfig->m_HasCurrent = 1;
    }
}

void cCasterListDialog::OnEdit()
{
    const int sel = GetCurSel(IDC_CL_SERVERS);
    if (sel < 0) return;
    cCasterEditDialog editor(m_pConfig, sel, this);
    editor.DoModal();
    FillList();
}

void cCasterListDialog::OnDelete()
{
    const int sel = GetCurSel(IDC_CL_SERVERS);
    if (sel < 0) return;
    if (ShowMessage(this, "Do you want to delete this server?", "Delete", MB_YESNO) != IDYES)
        return;
    {
        CasterConfig& cfg = *m_pConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const int count = cfg.m_ServerCount;
        // The selection came from the list box before the lock was taken, so it is checked again
        // against the count.
        if (sel >= count) return; // the list changed under the selection
        // Read before the shift, because the index refers to the old positions.
        const int current = Text::ToInt(cfg.m_ServerIndex.view());
        // Shifts later entries down by one. Example: count 3, sel 0 moves entries 1 and 2 to 0 and
        // 1, clears slot 2, and leaves count at 2.
        for (int i = sel; i + 1 < count; ++i)
            cfg.m_Servers[size_t(i)] = cfg.m_Servers[size_t(i) + 1];
        cfg.m_Servers[size_t(count) - 1] = CasterServer{};
        cfg.m_ServerCount = count - 1;

        if (cfg.m_ServerCount == 0) {
            cfg.m_ServerIndex.Clear();
            cfg.m_AuthUser.Clear();
            cfg.m_AuthPassword.Clear();
            cfg.m_HasCurrent = 0;
        } else if (sel == current) {
            ChooseServer(cfg, 0);
        } else if (sel < current && current < count) {
            ChooseServer(cfg, current - 1);
        }
        // A current index already outside the list stays as it was: there is no entry to follow.
    }
    // Refilled after the lock's scope has ended.
    FillList();
}

void cCasterListDialog::OnOK()
{
    // A failed save is reported, but the dialog still closes with IDOK.
    if (!SaveCasterConfig(*m_pConfig, m_ProgramDir)) ReportFailedSave(this, m_ProgramDir);
    EndDialog(IDOK);
}

void ReportFailedSave(Dialog* owner, const std::string& programDir)
{
    ShowMessage(owner,
                "The caster list could not be saved to " +
                    ProgramFile(programDir, "ntripcfg.txt") +
                    ".\r\nYour changes are kept until the program is closed.",
                "ERROR");
}

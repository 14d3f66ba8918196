#pragma once
#include <string>
#include <vector>

#include "config/CasterConfig.h"
#include "ui/Dialog.h"

// Caster list (template 164).
enum CasterListControl {
    IDC_CL_SERVERS = 1077,
    IDC_CL_ADD = 1078,
    IDC_CL_EDIT = 1079,
    IDC_CL_DELETE = 1073,
};

// Caster editor (template 165).
enum CasterEditControl {
    IDC_CE_PROTOCOL = 1063,
    IDC_CE_PROTOCOL_LABEL = 1062,
    IDC_CE_NAME = 1042,
    IDC_CE_ADDRESS = 1043,
    IDC_CE_PORT = 1044,
    IDC_CE_USER = 1045,
    IDC_CE_PASSWORD = 1046,
    IDC_CE_NAME_LABEL = 1058,
    IDC_CE_ADDRESS_LABEL = 1059,
    IDC_CE_PORT_LABEL = 1060,
    IDC_CE_USER_LABEL = 1075,
    IDC_CE_PASSWORD_LABEL = 1076,
};

// Caster selection (template 163).
enum CasterSelectControl {
    IDC_CS_SERVER = 1000,
    IDC_CS_SERVER_LABEL = 1058,
    IDC_CS_LIST = 1073, // "..."
    IDC_CS_USER = 1075,
    IDC_CS_PASSWORD = 1076,
    IDC_CS_USER_LABEL = 1059,
    IDC_CS_PASSWORD_LABEL = 1060,
    IDC_CS_MOUNTPOINT_AUTO = 1092,
    IDC_CS_MOUNTPOINT = 1093,
    IDC_CS_AUTH = 1048,
};

// Tells the user that ntripcfg.txt in programDir could not be written: the changes live on
// in memory only, and a user who is not told would lose them at the next start.
void ReportFailedSave(Dialog* owner, const std::string& programDir);

// The caster list: Add, Edit, Delete; OK saves and is the only way out.
class cCasterListDialog : public Dialog
{
  public:
    // programDir is where ntripcfg.txt is saved.
    cCasterListDialog(CasterConfig* cfg, std::string programDir, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {} // no Cancel: Esc and the close request do nothing

    void OnAdd();
    void OnEdit();
    void OnDelete();

  private:
    int FillList();

    CasterConfig* m_pConfig;
    std::string m_ProgramDir;
};

// Edits one entry of the list, or a new one (index -1). Changes the record only.
class cCasterEditDialog : public Dialog
{
  public:
    cCasterEditDialog(CasterConfig* cfg, int index, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override; // stores and ends with 0

    void OnProtocolChanged();

  private:
    void ApplyProtocolLabels(bool ibss);

    CasterConfig* m_pConfig;
    int m_Index;
};

// Chooses the current caster, its authentication and the automatic mountpoint.
class cCasterDialog : public Dialog
{
  public:
    cCasterDialog(CasterConfig* cfg, std::string programDir, Dialog* parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override; // stores, saves and ends with 1

    void OnServerChanged();
    void OnList();

  private:
    void PresentEntry(const CasterServer& sv);
    void FillServerNames(const std::vector<CasterServer>& servers);

    CasterConfig* m_pConfig;
    std::string m_ProgramDir;
};

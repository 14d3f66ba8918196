/*
 * Puts the icon panel into its idle look: the logo, the connecting picture and the caster icon are
 * shown, and the listed session controls are hidden.
 */
#include "app/MainDialog.h"

void CTelvarionPCDlg::ResetPanel()
{
    ShowControl(IDC_LOGO, true);
    ShowControl(IDC_PIC_CONNECTING1, true);
    ShowControl(IDC_PIC_CLIENT, false);
    ShowControl(IDC_PIC_SERVER, false);
    ShowControl(IDC_ICON_CASTER, true);
    for (int id :
         {IDC_ICON_RELAY, IDC_ICON_APN, IDC_ICON_GPS, IDC_ICON_TO_SERVER, IDC_ICON_TO_CLIENT,
          IDC_ICON_LINK, IDC_ICON_UNLINK, IDC_GREY_SIM, IDC_GREY_TRIPOD, IDC_GREY_ARROWS,
          IDC_GREY_PLUG, IDC_CONFIG_GROUP, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE, IDC_SER1,
          IDC_AUTH1, IDC_POSITION, IDC_AUTO_CONNECTION, IDC_APN_INFO})
        ShowControl(id, false);
    // The signal bars are hidden by id range, so their ids must stay consecutive from
    // IDC_SIGNAL_M1 to IDC_SIGNAL_4.
    for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
        ShowControl(id, false);
}


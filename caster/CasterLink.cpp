#include "app/MainDialog.h"

// PLACEHOLDER: replaced by the caster link handlers.
void CTelvarionPCDlg::OnCasterLink() {}
void CTelvarionPCDlg::StopCasterConnection() {}
void CTelvarionPCDlg::ConnectDevice() {}

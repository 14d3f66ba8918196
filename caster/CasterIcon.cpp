#include "app/MainDialog.h"

// PLACEHOLDER: replaced by the caster dialogs' handler.
void CTelvarionPCDlg::OnCasterIcon() {}
void CTelvarionPCDlg::RefreshAfterCasterDialog(int) {}

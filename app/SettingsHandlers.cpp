#include "app/MainDialog.h"
#include "session/StatusPanel.h"
#include "settings/SettingsDialogs.h"
#include "ui/Backend.h"

void CTelvarionPCDlg::OnApnOptions()
{
    // The restarted modem is found again by the worker, which then shows its new APN.
    cConfigurarAPN(&Config(), &m_Session, this).DoModal();
}

void CTelvarionPCDlg::OnBroadcastService()
{
    cBroadcastDialog(&m_Session, this).DoModal();
    // Whatever the result; read with the worker held, since it rewrites the record.
    WorkerPause pause(m_Session, "Broadcast");
    SetServerActivity(*this, m_Session, RelayActivityLine(m_Session));
}

void CTelvarionPCDlg::OnSerialNumber()
{
    if (!CurrentBackend().IsShiftDown()) return;
    // The label is empty without a modem: there is nothing to number.
    if (m_Session.m_Connected.load() != 1) return;
    cUpdateSerialNumber(&m_Session, this).DoModal();
    WorkerPause pause(m_Session, "SN UPDATE");
    SetText(m_Session.m_Mode.load() == 1 ? IDC_SER1 : IDC_STATIC_SN, SerialStatusLine(m_Session));
}

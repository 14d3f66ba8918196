/*
 * Builds and tears down the main window. The constructor creates the session and binds each icon's
 * click to its handler, and OnInitDialog sets the idle look and loads the caster configuration,
 * the baud index and the COM list. Both closing paths, CloseWindow and the destructor, stop the
 * device watch, destroy the diagnostics window and end the session, in that order.
 */
#include "app/MainDialog.h"

#include "app/DiagnosticsDialog.h"

#include "platform/Clock.h"
#include "platform/DeviceWatch.h"
#include "platform/SerialPort.h"

CTelvarionPCDlg::CTelvarionPCDlg(std::string programDir, SerialPort& port, Clock& clock)
    : Dialog(102), m_Session(std::move(programDir), port, clock)
{
    // The session is given the window whose controls it updates.
    m_Session.m_Window = this;

    // Handlers are bound as member pointers, so IDC_ICON_LINK and IDC_ICON_UNLINK both reach
    // OnCasterLink.
    auto click = [this](int id, void (CTelvarionPCDlg::*handler)()) {
        On(id, ControlEvent::Clicked, [this, handler] { (this->*handler)(); });
    };
    click(IDC_CONNECT, &CTelvarionPCDlg::OnConnect);
    click(IDC_DISCONNECT, &CTelvarionPCDlg::Disconnect);
    click(IDC_AUTO_CONNECTION, &CTelvarionPCDlg::OnAutoConnection);
    click(IDC_ICON_CASTER, &CTelvarionPCDlg::OnCasterIcon);
    click(IDC_ICON_TO_SERVER, &CTelvarionPCDlg::OnServerMode);
    click(IDC_ICON_TO_CLIENT, &CTelvarionPCDlg::OnClientMode);
    click(IDC_ICON_LINK, &CTelvarionPCDlg::OnCasterLink);
    click(IDC_ICON_GPS, &CTelvarionPCDlg::OnGpsConfiguration);
    click(IDC_ICON_UNLINK, &CTelvarionPCDlg::OnCasterLink);
    click(IDC_FIRMWARE, &CTelvarionPCDlg::OnSerialNumber);
    click(IDC_ICON_APN, &CTelvarionPCDlg::OnApnOptions);
    click(IDC_ICON_RELAY, &CTelvarionPCDlg::OnBroadcastService);
    click(IDC_ICON_UPDATE, &CTelvarionPCDlg::OnLaunchUpdate);
    click(IDM_DIAGNOSTICS, &CTelvarionPCDlg::OnDiagnostics);
}

CTelvarionPCDlg::~CTelvarionPCDlg()
{
    StopDeviceWatch();
    m_Diagnostics.reset();
    // No session thread may outlive the window it draws on.
    m_Session.EndSession();
}

void CTelvarionPCDlg::OnDiagnostics()
{
    // An open window is only brought to the front; an ended one is destroyed and a new one built,
    // so its log and plot start afresh.
    if (m_Diagnostics && !m_Diagnostics->Ended()) {
        m_Diagnostics->ShowModeless(CDiagnosticsDlg::kRefreshMs); // to the front
        return;
    }
    m_Diagnostics.reset(); // a closed one goes with its window
    m_Diagnostics = std::make_unique<CDiagnosticsDlg>(m_Session, this);
    m_Diagnostics->ShowModeless(CDiagnosticsDlg::kRefreshMs);
}

void CTelvarionPCDlg::OnInitDialog()
{
    SetText(IDC_FIRMWARE, "");
    SetText(IDC_TEL, "");
    ShowControl(IDC_CONNECT, true);
    ShowControl(IDC_DISCONNECT, false);
    ShowControl(IDC_ICON_UPDATE, false);
    m_Session.m_Link.m_Reading = 0;
    m_Session.m_Connected = 0;
    m_Session.m_StreamState = 2;
    m_Session.m_AutoConnect = 0;
    ResetPanel();
    {
        // The caster config is loaded under its own mutex, the same one its readers take.
        std::lock_guard<std::recursive_mutex> lock(Config().mutex);
        LoadCasterConfig(Config(), m_Session.m_ProgramDir);
    }
    // The baud index is loaded before the COM list is filled; OnConnect loads it again only while
    // it is still -1.
    m_Session.LoadBaudIndex();
    FillComPortList();
}

void CTelvarionPCDlg::OnOK()
{
    CloseWindow(IDOK);
}

void CTelvarionPCDlg::OnCancel()
{
    CloseWindow(IDCANCEL);
}

void CTelvarionPCDlg::CloseWindow(int result)
{
    // The modem is told nothing: its configuration and caster connection stay as they are.
    StopDeviceWatch();
    m_Diagnostics.reset();
    m_Session.EndSession();
    EndDialog(result);
}

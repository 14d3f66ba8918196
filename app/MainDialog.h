#pragma once
#include <memory>
#include <string>

#include "res/MainWindowIds.h"
#include "session/DeviceSession.h"
#include "ui/Backend.h"
#include "ui/Dialog.h"

class CDiagnosticsDlg;
class Clock;
class SerialPort;

// The main window: owns the DeviceSession and every handler of the icon row.
class CTelvarionPCDlg : public Dialog, public SessionWindow {
public:
    // programDir holds telvarion.cfg and ntripcfg.txt; port is the program's serial line.
    CTelvarionPCDlg(std::string programDir, SerialPort& port, Clock& clock);
    ~CTelvarionPCDlg() override; // stops a running session first

    DeviceSession& Session() { return m_Session; }
    CasterConfig& Config() { return m_Session.m_CasterConfig; }

    void OnInitDialog() override;
    void OnOK() override;     // Enter, hidden "Aceptar"
    void OnCancel() override; // Escape, close box
    // Ends the program's dialog (also from a confirmed caster connection).
    void CloseWindow(int result);

    // The window as the session sees it.
    Dialog& Controls() override { return *this; }
    void FillComPortList() override;
    void ResetSessionView() override;
    void Disconnect() override;

    // Start-up and idle look.
    void ResetPanel();

    // Session.
    void OnConnect();
    void PauseWorker(const std::string& tag) { m_Session.PauseWorker(tag); }
    void ResumeWorker() { m_Session.ResumeWorker(); }

    // Role and auto-connection.
    void OnServerMode();
    void OnClientMode();
    void OnAutoConnection();

    // Caster icon and caster link.
    void OnCasterIcon();
    void RefreshAfterCasterDialog(int dialogResult);
    void OnCasterLink();
    // Icon 1038: the over-the-air update, with the session's threads stopped around it.
    void OnLaunchUpdate();
    void StopCasterConnection();
    void ConnectDevice();

    // GPS icon: the position source dialog, then the status lines its result names.
    void OnGpsConfiguration();
    void RefreshAfterGpsDialog(int result);
    // Device settings (app/SettingsHandlers.cpp).
    void OnApnOptions();       // icon 1025
    void OnBroadcastService(); // icon 1091
    void OnSerialNumber();     // Shift + click on the firmware label
    // System menu "Diagnostics…" and Ctrl+D: the modeless diagnostics window (brought to the
    // front when it is up already). Null until first opened.
    void OnDiagnostics();
    CDiagnosticsDlg* Diagnostics() { return m_Diagnostics.get(); }

protected:
    DeviceSession m_Session;
    int m_IconId = 128; // m_hIcon
    // After the session: it reads the session, so it goes first.
    std::unique_ptr<CDiagnosticsDlg> m_Diagnostics;
};

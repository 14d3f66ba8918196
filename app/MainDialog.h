#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "res/MainWindowIds.h"
#include "session/DeviceSession.h"
#include "ui/Backend.h"
#include "ui/Dialog.h"

class CDiagnosticsDlg;
class Clock;
class DeviceWatch;
class SerialPort;

// A line of the COM list: "COM3 (ttyUSB0, FTDI FT232R USB UART)", or "COM3 (/dev/ttyUSB0)"
// when the device has no description.
std::string ComListEntry(int comNumber, const std::string& device, const std::string& description);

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
    // Hot-plug: watches these directories (the device directory and the program directory)
    // and, while the window is idle, refills the COM list on the user-interface thread when
    // a serial device comes or goes; one that came or went during a session shows when it
    // ends. Stops with the window.
    void WatchDevices(const std::vector<std::string>& dirs);
    void PostComListRefill();
    // The list filled again, keeping the chosen device selected when it is still there.
    void RefreshComPortList();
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

private:
    void StopDeviceWatch();
    std::vector<std::string> m_ComListDevices; // the device of each COM list entry
    std::unique_ptr<DeviceWatch> m_DeviceWatch;
    std::atomic<bool> m_RefillPosted{false};
    std::atomic<bool> m_DevicesChangedInSession{false};
    // Posted refills hold it weakly: one that runs after the window is gone does nothing.
    std::shared_ptr<int> m_Alive = std::make_shared<int>(0);
};

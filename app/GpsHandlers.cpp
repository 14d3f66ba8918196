/*
 * Opens the GPS source dialog and then rewrites the status lines for its result, with the worker
 * paused and only while the modem is still connected. A cancel or mode 1 changes nothing. The two
 * fixed results show a fixed-mode line with its baud rate. Any other result sends a fresh
 * #STCONNECT query, and its answer picks the caster icons and the server and authorization lines.
 */
#include <mutex>
#include <string>

#include "app/MainDialog.h"
#include "link/Link.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "session/ExchangeProgress.h"
#include "session/StatusPanel.h"
#include "settings/GpsDialog.h"

void CTelvarionPCDlg::OnGpsConfiguration()
{
    cGPSDialog dlg(&m_Session, this);
    RefreshAfterGpsDialog(dlg.DoModal());
}

void CTelvarionPCDlg::RefreshAfterGpsDialog(int result)
{
    if (result == kGpsCancelled || m_Session.m_Mode.load() == 1) return;
    DeviceSession& s = m_Session;
    // The worker empties the panel and the modem's texts when it loses the modem: hold it
    // while they are read, and leave the panel to it if the modem went away meanwhile. The
    // query below needs the port to itself as well.
    WorkerPause pause(s, "GPS");
    if (s.m_Connected.load() != 1) return;

    if (result == kGpsFixedQb318 || result == kGpsWavecomRate) {
        ShowControl(IDC_ICON_LINK, false);
        ShowControl(IDC_ICON_UNLINK, false);
        ShowControl(IDC_AUTO_CONNECTION, false);
        const bool qb = s.m_GpsSource == "QB-318";
        SetText(IDC_SER1, qb ? "Mode: ZANTOR QB-318" : "Mode: WAVECOM EMULATOR");
        const int index = s.m_BaudIndex.load();
        // QB-318 always shows 9600; the other fixed result shows the rate for the session's index
        // and leaves the line as it was when the index is outside 0 to 4.
        if (qb)
            SetText(IDC_AUTH1, "Baudrate: 9600");
        else if (index >= 0 && index <= 4)
            SetText(IDC_AUTH1, Text::Format("Baudrate: %d", BaudRateOf(index)));
        SetText(IDC_POSITION, "");
        return;
    }

    int state = 0;
    RunExchange(this, "Reading the caster connection...", [&](ExchangeProgress&) {
        // The answer is stored as the stream state; below, 1 means streaming and any other value
        // shows the link icon and the configured server.
        state = CommandExpectEither(s.m_Link, "#STCONNECT\r\n", "ON", "OFF", 5, 2048);
    });
    s.m_StreamState = state;
    ShowControl(IDC_AUTO_CONNECTION, true);
    SetCheck(IDC_AUTO_CONNECTION, s.m_AutoConnect.load() == 1);

    std::string server, auth;
    {
        const CasterConfig& cfg = Config();
        // The config stays locked for the whole read, so the server list, index and authorization
        // fields all come from one state.
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const bool authYes = cfg.m_Auth == "yes";
        // While streaming, the lines show the session's live address, mountpoint and user instead
        // of the configured entry.
        if (state == 1) {
            server = Text::Format("Svr: %s /%s", s.m_SrvAddress.c_str(), s.m_SrvMountpoint.c_str());
            auth = authYes ? Text::Format("Authorization: yes (%s)", s.m_SrvUser.c_str())
                           : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
        } else {
            const int i = Text::ToInt(cfg.m_ServerIndex.view());
            // No entry m_ServerIndex (an empty list): as the status panel shows it.
            const bool inList = i >= 0 && i < cfg.m_ServerCount && i < kMaxServers;
            server = inList ? Text::Format("Svr: %s", cfg.m_Servers[size_t(i)].m_Name.c_str())
                            : std::string("Svr:");
            auth = authYes ? Text::Format("Authorization: %s (%s)", cfg.m_Auth.c_str(),
                                          cfg.m_AuthUser.c_str())
                           : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
        }
    }
    ShowControl(IDC_ICON_LINK, state != 1);
    ShowControl(IDC_ICON_UNLINK, state == 1);
    SetText(IDC_SER1, server);
    SetText(IDC_AUTH1, auth);
    SetText(IDC_POSITION, GpsLine(s));
}

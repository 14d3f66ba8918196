/*
 * Sets the main window's status panel from the session record: text lines, colours, which controls
 * show, and the signal icon. ServerLayout and ClientLayout show the controls for each role, and
 * ClientLines picks the client's three text lines by the first matching case. ServerIpRule and
 * SimLine can overwrite the server IP line and the activity text; SimLine may store "null\r\n" as
 * the server IP, which SetServerActivity then colours red. SimLine and SignalIcon read and write
 * the shared PollState.
 */
#include "session/StatusPanel.h"

#include <mutex>

#include "session/DeviceSession.h"
#include "res/MainWindowIds.h"
#include "platform/Text.h"
#include "ui/Dialog.h"

namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 125, 0};
constexpr const char* kNoIp = "null\r\n";

// The stored IP keeps the reply's CR LF (it is compared with "null\r\n"); the label does not.
std::string ShownIp(const DeviceSession& s)
{
    // Only trailing CR and LF go, so a reply ending in CR LF loses both while characters inside
    // stay.
    std::string ip = s.m_ServerIP.str();
    while (!ip.empty() && (ip.back() == '\r' || ip.back() == '\n'))
        ip.pop_back();
    return ip;
}

void ShowAll(Dialog& w, std::initializer_list<int> ids, bool show)
{
    for (int id : ids)
        w.ShowControl(id, show);
}

} // namespace

std::string SerialLine(const DeviceSession& s)
{
    if (s.m_SerialNumber == "null") return "SN: Not available";
    return Text::Format("SN: %s", s.m_SerialNumber.c_str());
}

std::string GpsLine(const DeviceSession& s)
{
    if (s.m_GpsMode == "MANUAL") return "GPS Position: MANUAL";
    return Text::Format("GPS Position: AUTO (%s)", s.m_GpsSource.c_str());
}

void SetServerActivity(Dialog& w, const DeviceSession& s, const std::string& text)
{
    w.SetText(IDC_STATIC_SRV_ACTIVE, text);
    // The colour follows the stored IP alone, not the text passed in, so "NOT ACTIVE" with a real
    // IP would still be green.
    w.SetTextColor(IDC_STATIC_SRV_ACTIVE, s.m_ServerIP == kNoIp ? kRed : kGreen);
}

void ServerIpRule(Dialog& w, const DeviceSession& s, bool relayOnly)
{
    // With relayOnly the IP and port lines are left as they are and only the activity line is set.
    const bool none = s.m_ServerIP == kNoIp;
    if (!relayOnly) {
        w.SetText(IDC_AUTH1,
                  none ? std::string("Server IP: Not available") : "Server IP: " + ShownIp(s));
        w.SetText(IDC_POSITION, "Server Port: 2101");
    }
    // A missing IP wins over the relay flag: no IP reads NOT ACTIVE whatever m_RelayEnabled holds.
    if (none)
        SetServerActivity(w, s, "Server: NOT ACTIVE");
    else if (Text::ToInt(s.m_RelayEnabled.view()) != 0)
        SetServerActivity(w, s, "Server: ACTIVE + KVX CONNECT");
    else
        SetServerActivity(w, s, "Server: ACTIVE");
}

void ServerLayout(Dialog& w, const DeviceSession& s)
{
    w.SetText(IDC_STATIC_SN, "Model: TELVARION SERVER");
    w.SetText(IDC_SER1, SerialLine(s));
    w.ShowControl(IDC_PIC_SERVER, true);
    w.ShowControl(IDC_PIC_CLIENT, false);
    ShowAll(
        w,
        {IDC_CONFIG_GROUP, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE, IDC_SER1, IDC_AUTH1, IDC_POSITION,
         IDC_APN_INFO}, // the SIM line would otherwise never be seen ("No SIM", "APN not ready")
        true);
    // Firmware 2.x modems upload through a caster; later ones through the relay service.
    const bool casterFirmware = s.m_FirmwareVersion.view().substr(0, 1) == "2";
    // The two upload icons are exclusive: exactly one of them shows.
    w.ShowControl(IDC_ICON_CASTER, casterFirmware);
    w.ShowControl(IDC_ICON_RELAY, !casterFirmware);
    ShowAll(w, {IDC_ICON_APN, IDC_ICON_GPS, IDC_ICON_TO_CLIENT}, true);
}

void ClientLines(Dialog& w, const DeviceSession& s)
{
    const CasterConfig& cfg = s.m_CasterConfig;
    // The configuration mutex is held for the whole choice, so the index, the server count and the
    // list entry are read as one consistent set.
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const auto& src = s.m_GpsSource;
    const bool authYes = cfg.m_Auth == "yes";
    std::string l1, l2, l3;
    bool setLine2 = true;
    if (src == "QB-318") {
        l1 = "Mode: ZANTOR QB-318";
        l2 = "Baudrate: 9600";
    } else if (!(src == "TRIMBLE" || src == "UNKNOWN" || src == "TOPCON")) {
        l1 = "Mode: WAVECOM EMULATOR";
        const int b = s.m_BaudIndex;
        if (b >= 0 && b <= 4)
            l2 = Text::Format("Baudrate: %d", BaudRateOf(b));
        else
            setLine2 = false;
    } else if (s.m_StreamState == 1 && s.m_SrvIsDevice == "0") {
        l1 = Text::Format("Svr: %s /%s", s.m_SrvAddress.c_str(), s.m_SrvMountpoint.c_str());
        l2 = authYes ? Text::Format("Authorization: yes (%s)", s.m_SrvUser.c_str())
                     : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
        l3 = GpsLine(s);
    } else if (s.m_StreamState == 1) {
        l1 = Text::Format("TELVARION IP: %s", s.m_SrvAddress.c_str());
        l2 = Text::Format("TELVARION Port: %s", s.m_SrvPort.c_str());
    } else {
        const int index = Text::ToInt(cfg.m_ServerIndex.view());
        // An index outside the list counts as no list at all.
        const bool inList = index >= 0 && index < cfg.m_ServerCount && index < kMaxServers;
        if (!inList) {
            l1 = "Svr:";
            l2 = "Authorization:";
            l3 = GpsLine(s);
        } else if (const CasterServer& e = cfg.m_Servers[index]; e.m_IsDevice == "0") {
            l1 = Text::Format("Svr: %s", e.m_Name.c_str());
            l2 = authYes ? Text::Format("Authorization: %s (%s)", cfg.m_Auth.c_str(),
                                        cfg.m_AuthUser.c_str())
                         : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
            l3 = GpsLine(s);
        } else {
            l1 = "Server: " + e.m_Name.str();
            l2 = Text::Format("TELVARION IP: %s", e.m_Address.c_str());
            l3 = Text::Format("TELVARION Port: %s", e.m_Port.c_str());
        }
    }
    w.SetText(IDC_SER1, l1);
    if (setLine2) w.SetText(IDC_AUTH1, l2);
    // Rows that set no third line clear the position line with an empty string.
    w.SetText(IDC_POSITION, l3);
}

void ClientIcons(Dialog& w, DeviceSession& s)
{
    // These two sources hide the auto-connect box and both link icons.
    if (s.m_GpsSource == "QB-318" || s.m_GpsSource == "WAVECOM") {
        ShowAll(w, {IDC_AUTO_CONNECTION, IDC_ICON_LINK, IDC_ICON_UNLINK}, false);
        return;
    }
    w.ShowControl(IDC_AUTO_CONNECTION, true);
    w.SetCheck(IDC_AUTO_CONNECTION, s.m_AutoConnect == 1);
    if (s.m_StreamState == 1) {
        w.ShowControl(IDC_ICON_LINK, false);
        w.ShowControl(IDC_ICON_UNLINK, true);
    } else {
        // Any stream state other than 1 is forced to 0 here, which is why s is not const.
        s.m_StreamState = 0;
        w.ShowControl(IDC_ICON_LINK, true);
        w.ShowControl(IDC_ICON_UNLINK, false);
    }
}

void ClientLayout(Dialog& w, DeviceSession& s)
{
    w.ShowControl(IDC_PIC_SERVER, false);
    w.ShowControl(IDC_PIC_CLIENT, true);
    w.SetText(IDC_STATIC_SN, SerialLine(s));
    ClientLines(w, s);
    ShowAll(
        w,
        {IDC_CONFIG_GROUP, IDC_STATIC_SN, IDC_STATIC_SRV_ACTIVE, IDC_SER1, IDC_AUTH1, IDC_POSITION,
         IDC_APN_INFO}, // the SIM line would otherwise never be seen ("No SIM", "APN not ready")
        true);
    ClientIcons(w, s);
    ShowAll(w, {IDC_ICON_CASTER, IDC_ICON_APN, IDC_ICON_GPS, IDC_ICON_TO_SERVER}, true);
}

void ReadyLine(Dialog& w, const DeviceSession& s)
{
    w.ShowControl(IDC_ICON_UPDATE, false);
    w.SetText(IDC_FIRMWARE, Text::Format("FW v%s", s.m_FirmwareVersion.c_str()));
}

void SimLine(Dialog& w, DeviceSession& s, PollState& p, bool afterApnReply)
{
    bool noService = false;
    if (p.simState == 0) {
        w.SetText(IDC_APN_INFO, "No SIM");
        if (afterApnReply) p.signal = -1;
        noService = true;
    } else if (p.apnState == 0) {
        w.SetText(IDC_APN_INFO, "APN not ready");
        noService = true;
    } else {
        w.SetText(IDC_APN_INFO, "");
        // A ready SIM and APN still count as no service at signal level 0.
        noService = p.signal == 0;
    }
    // Only server mode (m_Mode 1) loses its IP; a client keeps its lines.
    if (s.m_Mode == 1 && noService) {
        s.m_ServerIP = kNoIp;
        w.SetText(IDC_AUTH1, "Server IP: Not available");
        SetServerActivity(w, s, "Server: NOT ACTIVE");
    }
}

void SignalIcon(Dialog& w, PollState& p)
{
    // shownSignal starts at -10, which no level takes, so the first call always draws.
    if (p.signal == p.shownSignal) return;
    // Hides every id from IDC_SIGNAL_M1 to IDC_SIGNAL_4, which requires those ids to be
    // consecutive.
    for (int id = IDC_SIGNAL_M1; id <= IDC_SIGNAL_4; ++id)
        w.ShowControl(id, false);
    p.shownSignal = p.signal;
    // Levels -1..4 have an icon each; anything else (7: unknown) shows none.
    if (p.signal >= -1 && p.signal <= 4) w.ShowControl(IDC_SIGNAL_M1 + p.signal + 1, true);
}

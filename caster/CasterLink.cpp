/*
 * Handles the caster link button on a connected DeviceSession. CasterLinkClicked chooses the path:
 * an active stream goes to the finish prompt, a device entry to a direct connect line, an
 * automatic mountpoint to a fixed mountpoint connect, and anything else to a source table fetch
 * followed by the chooser dialog. Each path holds the session worker with a WorkerPause while it
 * talks to the modem, and a successful setup ends the session through Configured before that pause
 * is released. The config reads go through helpers that each take the config's mutex and return a
 * copy, so no lock is held while dialogs run.
 */
#include "caster/CasterLink.h"

#include <mutex>
#include <optional>
#include <string>

#include "caster/ConnectDialog.h"
#include "caster/SourceTable.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "platform/Text.h"
#include "res/MainWindowIds.h"
#include "session/DeviceSession.h"
#include "session/ExchangeProgress.h"
#include "session/StatusPanel.h"
#include "ui/Backend.h"

namespace {
// "#STOPCONNECTION" is repeated while "<OK" does not come; a modem that is gone would keep
// the window busy for ever, so it is given up after as many sends as the other exchanges.
constexpr int kStopConnectionAttempts = 6;

// Returns a copy so the caller can use the entry after the lock is released.
std::optional<CasterServer> CurrentEntry(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    const CasterServer* e = CurrentServer(cfg);
    if (!e) return std::nullopt;
    return *e;
}

bool MountpointAutoOn(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return cfg.m_MountpointAuto == "yes";
}

std::string FixedMountpoint(const CasterConfig& cfg)
{
    std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
    return cfg.m_Mountpoint.str();
}

// The modem relays from now on: the held worker is stopped with the session before the
// pause is released, so it never polls a relaying modem.
bool Configured(DeviceSession& s)
{
    s.EndSession();
    return true;
}
} // namespace

bool CasterLinkClicked(DeviceSession& s, Dialog& window)
{
    // Only a connected session goes on; a stream state of 1 turns the click into the finish
    // prompt, and the click then returns false whatever the prompt does.
    if (s.m_Connected != 1) return false;
    if (s.m_StreamState == 1) {
        FinishCasterConnection(s, window);
        return false;
    }
    const std::optional<CasterServer> e = CurrentEntry(s.m_CasterConfig);
    if (!e) {
        ShowMessage(&window, CasterMsg::kNoCaster, CasterMsg::kError);
        return false;
    }
    if (e->m_IsDevice == "1") return ConnectToDevice(s, window);
    // With the automatic flag on, the stored mountpoint is sent at once, without fetching the
    // source table.
    if (MountpointAutoOn(s.m_CasterConfig)) {
        WorkerPause pause(s, "CONNECTMOUNTPOINT", PauseLines::Activated);
        const int outcome = ConnectToMountpoint(s, FixedMountpoint(s.m_CasterConfig),
                                                ConnectVariant::Fixed, &window);
        // The return expression runs before the pause is destroyed, so Configured ends the session
        // while the worker is still held, and only when the outcome is kConnectOk.
        return outcome == kConnectOk && Configured(s);
    }
    WorkerPause pause(s, "CONNECT");
    int chosen = 0;
    {
        CursorBreak normal; // the chooser is used with the normal cursor
        if (FetchSourceTable(s, &window, &normal)) {
            cConnectDialog chooser(&s, &window);
            chosen = chooser.DoModal();
        }
    }
    // A failed fetch never opens the chooser and leaves chosen at 0, so the session is ended only
    // for kChooserConfigured.
    return chosen == cConnectDialog::kChooserConfigured && Configured(s);
}

bool FinishCasterConnection(DeviceSession& s, Dialog& window)
{
    if (ShowMessage(&window, "\xC2\xBF" "Do you want to finish current connection?", "Attention",
                    MB_YESNO) != IDYES)
        return false;
    WorkerPause pause(s, "DISCONNECT");
    int finished = 0;
    // The result is set inside the exchange callback; the stop command is sent up to
    // kStopConnectionAttempts times while "<OK" does not come.
    RunExchange(&window, "Finishing the caster connection...", [&](ExchangeProgress&) {
        finished = CommandExpectN(s.m_Link, Tok::kOkLine, Cmd::kStopConnection, 0,
                                  kStopConnectionAttempts);
    });
    // On failure the stream state and the icons stay as they were.
    if (!finished) {
        ShowMessage(&window, "Error");
        return false;
    }
    // State 2 marks the stream as finished; the link icon is shown again and the unlink icon
    // hidden.
    s.m_StreamState = 2;
    ShowMessage(&window, "Connection Finished");
    window.ShowControl(IDC_ICON_LINK, true);
    window.ShowControl(IDC_ICON_UNLINK, false);

    const CasterConfig& cfg = s.m_CasterConfig;
    std::string l1, l2, l3;
    {
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        if (!e) {
            // No current entry: the lines of an empty caster list.
            l1 = "Svr:";
            l2 = "Authorization:";
            l3 = GpsLine(s);
        } else if (e->m_IsDevice != "0") {
            l1 = "Server: " + e->m_Name.str();
            l2 = Text::Format("TELVARION IP: %s", e->m_Address.c_str());
            l3 = Text::Format("TELVARION Port: %s", e->m_Port.c_str());
        } else {
            l1 = Text::Format("Svr: %s", e->m_Name.c_str());
            // The user name is shown only when authorization is "yes".
            l2 = cfg.m_Auth == "yes" ? Text::Format("Authorization: %s (%s)", cfg.m_Auth.c_str(),
                                                    cfg.m_AuthUser.c_str())
                                     : Text::Format("Authorization: %s", cfg.m_Auth.c_str());
            l3 = GpsLine(s);
        }
    }
    // The lines were built under the lock and are set on the window after it is released.
    window.SetText(IDC_SER1, l1);
    window.SetText(IDC_AUTH1, l2);
    window.SetText(IDC_POSITION, l3);
    return true;
}

bool ConnectToDevice(DeviceSession& s, Dialog& window)
{
    const std::optional<CasterServer> e = CurrentEntry(s.m_CasterConfig);
    if (!e) {
        ShowMessage(&window, CasterMsg::kNoCaster, CasterMsg::kError);
        return false;
    }
    WorkerPause pause(s, "CONNECT2");
    int configured = 0;
    // The copied entry's address and port form the connect line, sent once, with success meaning
    // the engine's OK token arrived.
    RunExchange(&window, "Connecting to " + e->m_Name.str() + "...", [&](ExchangeProgress&) {
        configured = CommandExpect(s.m_Link, Tok::kEngineOk,
                                   Cmd::Connect2Line(e->m_Address.view(), e->m_Port.view()));
    });
    // A configured device ends the session through Configured, which always returns true.
    if (configured) {
        ShowMessage(&window, CasterMsg::kConfigured);
        return Configured(s);
    }
    ShowMessage(&window, "Error");
    return false;
}

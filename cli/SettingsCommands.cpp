/*
 * Runs the window's settings dialogs without a person. Each command builds the dialog on the
 * window's session, initialises it, types the request's fields and clicks its confirm button. It
 * then turns whether the dialog ended with its done result into the tool's exit status. The
 * backend's message count is taken first, so a dialog that stayed silent can still be reported.
 */
#include "cli/SettingsCommands.h"

#include "app/MainDialog.h"
#include "cli/Cli.h"
#include "cli/ConsoleBackend.h"
#include "settings/SettingsDialogs.h"

namespace {
// The result Outcome requires from the relay dialog for success, where the APN and serial dialogs
// use 1.
constexpr int kRelayDone = 4;

// A dialog that refused its input without a word (the serial number's length) is told here,
// so a script never takes silence for success.
int Outcome(Dialog& dlg, int doneResult, ConsoleBackend& backend, size_t messagesBefore,
            const char* silentRefusal)
{
    if (dlg.Ended() && dlg.Result() == doneResult) return kExitOk;
    // Added only when the dialog printed nothing itself and a text was given; the APN and relay
    // commands pass nullptr, so their refusals add nothing here.
    if (backend.Messages().size() == messagesBefore && silentRefusal)
        backend.MessageBox(&dlg, silentRefusal, "ERROR", MB_OK);
    return kExitFailed;
}
} // namespace

int SettingsCommand(CTelvarionPCDlg& win, const SettingsRequest& r, ConsoleBackend& backend)
{
    DeviceSession& s = win.Session();
    // Counted before any dialog runs, so a later count equal to it means the dialog itself said
    // nothing.
    const size_t before = backend.Messages().size();
    if (r.command == "apn") {
        cConfigurarAPN dlg(&win.Config(), &s, &win);
        dlg.OnInitDialog();
        // A field left unset keeps what OnInitDialog put there.
        if (r.apnName) dlg.TypeText(IDC_APN_NAME, *r.apnName);
        if (r.apnUser) dlg.TypeText(IDC_APN_USER, *r.apnUser);
        if (r.apnPassword) dlg.TypeText(IDC_APN_PASSWORD, *r.apnPassword);
        dlg.Click(IDC_APN_OK);
        if (dlg.Ended() && backend.Messages().size() == before)
            backend.MessageBox(&dlg, "The modem already has this APN", "", MB_OK);
        return Outcome(dlg, 1, backend, before, nullptr);
    }
    if (r.command == "relay") {
        // As in the window: only a base whose firmware uploads through the relay offers it.
        if (!win.IsVisible(IDC_ICON_RELAY)) {
            backend.MessageBox(&win, "The relay service is offered only for a base modem (SERVER mode) "
                                     "whose firmware uploads to KVX Connect",
                               "ERROR", MB_OK);
            return kExitFailed;
        }
        cBroadcastDialog dlg(&s, &win);
        dlg.OnInitDialog();
        // Clicking toggles the box, so it is clicked only when its state differs from the wanted
        // one: checked with relayOn false gives one click, unchecked with false gives none.
        if (dlg.GetCheck(IDC_BRD_ENABLE) != r.relayOn) dlg.Click(IDC_BRD_ENABLE);
        dlg.Click(IDOK);
        return Outcome(dlg, kRelayDone, backend, before, nullptr);
    }
    // Any command other than "apn" or "relay" is taken as the serial-number command.
    cUpdateSerialNumber dlg(&s, &win);
    dlg.OnInitDialog();
    dlg.TypeText(IDC_SN_EDIT, r.serial);
    dlg.Click(IDOK);
    if (dlg.Ended() && backend.Messages().size() == before)
        backend.MessageBox(&dlg, "The modem already has this serial number", "", MB_OK);
    return Outcome(dlg, 1, backend, before,
                   "The serial number can have at most 25 characters: nothing was sent");
}

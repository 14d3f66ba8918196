/*
 * Reads the gps command's words into a GpsRequest, then fills in the GPS settings dialog as a user
 * would and presses OK. ParseGpsRequest checks single words first and option combinations only
 * after the whole loop, so options may come before the source. RunGpsCommand relies on a request
 * the parser accepted. The outcome is read from whether the dialog closed, and the window's
 * refresh runs with that result either way.
 */
#include "cli/GpsCommand.h"

#include "app/MainDialog.h"
#include "settings/GpsDialog.h"
#include "ui/Backend.h"

std::string ParseGpsRequest(const std::vector<std::string>& words, GpsRequest& r)
{
    // The matched position k becomes the source, and it is compared below with kGpsTrimble,
    // kGpsWavecom and kGpsUnknown, so this order matters.
    static const char* kSources[] = {"qb318", "trimble", "wavecom", "unknown", "topcon"};
    bool portGiven = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--receiver-port") {
            // Exactly one character from '1' to '3' is accepted, so "10" or "" fails.
            if (i + 1 >= words.size() || words[i + 1].size() != 1 || words[i + 1][0] < '1' ||
                words[i + 1][0] > '3')
                return "--receiver-port takes 1, 2 or 3";
            r.receiverPort = words[++i][0] - '0';
            portGiven = true;
        } else if (w == "--speed") {
            if (i + 1 >= words.size() || words[i + 1].size() != 1 || words[i + 1][0] < '0' ||
                words[i + 1][0] > '4')
                return "--speed takes an index from 0 to 4";
            r.speed = words[++i][0] - '0';
        } else if (w == "--manual") {
            // Taken as typed: "-33.8" is a latitude here, not an option.
            if (i + 2 >= words.size()) return "--manual needs LAT and LON";
            r.manual = true;
            r.latitude = words[++i];
            r.longitude = words[++i];
        } else if (r.source < 0 && !w.empty() && w[0] != '-') {
            for (int k = 0; k < 5; ++k)
                if (w == kSources[k]) r.source = k;
            if (r.source < 0) return "gps takes qb318, trimble, wavecom, unknown or topcon";
        } else {
            return "gps does not take " + w;
        }
    }
    if (r.source < 0) return "gps needs a source: qb318, trimble, wavecom, unknown or topcon";
    if (portGiven && r.source != kGpsTrimble) return "--receiver-port goes with trimble";
    if (r.speed >= 0 && r.source != kGpsWavecom && r.source != kGpsUnknown)
        return "--speed goes with wavecom or unknown";
    if (r.manual && r.source != kGpsUnknown) return "--manual goes with unknown";
    return {};
}

bool RunGpsCommand(CTelvarionPCDlg& window, Backend& backend, const GpsRequest& r)
{
    cGPSDialog dlg(&window.Session(), &window);
    dlg.OnInitDialog();
    dlg.SelectItem(IDC_GPS_SOURCE, r.source);
    if (r.source == kGpsTrimble && r.receiverPort > 0)
        dlg.SelectItem(IDC_GPS_SECOND, r.receiverPort - 1);
    if (r.speed >= 0) dlg.SelectItem(IDC_GPS_SECOND, r.speed);
    if (r.manual) {
        // When the checkbox is hidden, the failure is reported as an ERROR message and the command
        // returns without pressing OK or refreshing the window.
        if (!dlg.IsVisible(IDC_GPS_MANUAL)) {
            backend.MessageBox(&window, "Manual Input is not available in server mode", "ERROR",
                               MB_OK);
            return false;
        }
        // The click is made only when the box is unchecked, so that it turns manual input on
        // rather than off.
        if (!dlg.GetCheck(IDC_GPS_MANUAL)) dlg.Click(IDC_GPS_MANUAL);
        dlg.TypeText(IDC_GPS_LATITUDE, r.latitude);
        dlg.TypeText(IDC_GPS_LONGITUDE, r.longitude);
    } else if (r.source == kGpsUnknown && dlg.GetCheck(IDC_GPS_MANUAL)) {
        dlg.Click(IDC_GPS_MANUAL); // a receiver, no longer the typed position
    }
    dlg.Click(IDC_GPS_OK);
    // Not closed: the modem refused, or the input was; the message said which.
    const int result = dlg.Ended() ? dlg.Result() : kGpsCancelled;
    window.RefreshAfterGpsDialog(result);
    return result != kGpsCancelled;
}

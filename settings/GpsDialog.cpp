/*
 * Dialog that picks the modem's position source, its receiver port or serial speed, and an
 * optional manual position, then sends the matching configuration lines. OnInitDialog fills the
 * source list and the second list from the session record, and OnGpsSourceChanged refills the
 * second list and sets which fields are enabled for each source. OnGpsApply checks the selection,
 * builds a source line only when the modem is not already set that way, and sends a speed line
 * when the chosen rate differs. It updates the record after each acknowledgement, reopens the port
 * where the speed changes and ends with a result naming the path taken.
 */
#include "settings/GpsDialog.h"

#include "link/Commands.h"
#include "link/Link.h"
#include "platform/Text.h"
#include "session/DeviceSession.h"
#include "session/ExchangeProgress.h"
#include "ui/Backend.h"

namespace
{
// Items and values run in parallel with the source selection index, so their order must match the
// kGps selection constants used to index them.
constexpr const char* kSourceItems[] = {"ZANTOR QB-318", "TRIMBLE", "WAVECOM EMU", "UNKNOWN",
                                        "TOPCON"};
// What m_GpsSource holds for each item.
constexpr const char* kSourceValues[] = {"QB-318", "TRIMBLE", "WAVECOM", "UNKNOWN", "TOPCON"};
// Positions here are the same 0..4 indices as m_BaudIndex and the rate selection.
constexpr const char* kRates[] = {"9600", "19200", "38400", "57600", "115200"};
constexpr const char* kTrimblePorts[] = {"COM1", "COM2", "COM3"};
constexpr const char* kQbRate[] = {"9600"};
constexpr const char* kTopconPort[] = {"PORT D"};
constexpr const char* kZero = "0.000000";
constexpr int kSendRetries = 2; // three sends at most

// COM1 and any unrecognised port both map to the first entry.
int TrimblePortIndex(const DeviceSession& s)
{
    if (s.m_GpsPort == "COM2") return 1;
    if (s.m_GpsPort == "COM3") return 2;
    return 0;
}
} // namespace

cGPSDialog::cGPSDialog(DeviceSession* session, Dialog* parent)
    : Dialog(162, parent), m_pSession(session)
{
    On(IDC_GPS_SOURCE, ControlEvent::SelChange, [this] { OnGpsSourceChanged(); });
    On(IDC_GPS_MANUAL, ControlEvent::Clicked, [this] { OnManualInput(); });
    On(IDC_GPS_OK, ControlEvent::Clicked, [this] { OnGpsApply(); });
    On(IDC_GPS_CANCEL, ControlEvent::Clicked, [this] { EndDialog(kGpsCancelled); });
}

void cGPSDialog::ShowCaption(bool comPort)
{
    ShowControl(IDC_GPS_PORT_CAPTION, comPort);
    ShowControl(IDC_GPS_BAUD_CAPTION, !comPort);
}

void cGPSDialog::FillSecond(const char* const* items, int count, int select)
{
    ResetContent(IDC_GPS_SECOND);
    for (int i = 0; i < count; ++i)
        AddItem(IDC_GPS_SECOND, items[i]);
    SetCurSel(IDC_GPS_SECOND, select);
}

void cGPSDialog::FillRates()
{
    const int index = m_pSession->m_BaudIndex.load();
    // An index outside 0..4 selects nothing, so Apply's rate check then refuses.
    FillSecond(kRates, 5, index >= 0 && index <= 4 ? index : -1);
}

void cGPSDialog::EnableManual(bool box, bool fields)
{
    EnableControl(IDC_GPS_MANUAL, box);
    for (int id : {IDC_GPS_LAT_LABEL, IDC_GPS_LON_LABEL, IDC_GPS_LATITUDE, IDC_GPS_LONGITUDE})
        EnableControl(id, fields);
}

void cGPSDialog::OnInitDialog()
{
    DeviceSession& s = *m_pSession;
    // In server mode the manual-position controls are hidden entirely.
    if (s.m_Mode.load() == 1) {
        for (int id : {IDC_GPS_MANUAL, IDC_GPS_LAT_LABEL, IDC_GPS_LON_LABEL, IDC_GPS_LATITUDE,
                       IDC_GPS_LONGITUDE})
            ShowControl(id, false);
    }
    ResetContent(IDC_GPS_SOURCE);
    for (const char* item : kSourceItems)
        AddItem(IDC_GPS_SOURCE, item);
    auto selectSource = [this](int i) { SetCurSel(IDC_GPS_SOURCE, i); };
    selectSource(kGpsQb318);

    // A manual position is shown under the unknown source with the rate list, with all manual
    // fields enabled.
    if (s.m_GpsMode == "MANUAL") {
        SetCheck(IDC_GPS_MANUAL, true);
        SetText(IDC_GPS_LATITUDE, s.m_GpsLatitude.str());
        SetText(IDC_GPS_LONGITUDE, s.m_GpsLongitude.str());
        FillRates();
        selectSource(kGpsUnknown);
        ShowCaption(false);
        EnableManual(true, true);
        return;
    }

    SetCheck(IDC_GPS_MANUAL, false);
    bool box = true;
    // A source that matches none of these keeps the first item selected and the second list as it
    // was.
    if (s.m_GpsSource == "QB-318") {
        FillSecond(kQbRate, 1, 0);
        ShowCaption(false);
    } else if (s.m_GpsSource == "TRIMBLE") {
        // Remembered so Apply can skip resending when the same source and port are kept.
        m_InitialPortIndex = TrimblePortIndex(s);
        FillSecond(kTrimblePorts, 3, m_InitialPortIndex);
        selectSource(kGpsTrimble);
        ShowCaption(true);
        box = false;
    } else if (s.m_GpsSource == "WAVECOM") {
        FillRates();
        selectSource(kGpsWavecom);
        ShowCaption(false);
        box = false;
    } else if (s.m_GpsSource == "UNKNOWN") {
        FillRates();
        selectSource(kGpsUnknown);
        ShowCaption(false);
    } else if (s.m_GpsSource == "TOPCON") {
        FillSecond(kTopconPort, 1, 0);
        selectSource(kGpsTopcon);
        ShowCaption(true);
        m_InitialPortIndex = 0;
        box = false;
    }
    SetText(IDC_GPS_LATITUDE, kZero);
    SetText(IDC_GPS_LONGITUDE, kZero);
    // The manual box stays usable only for the first source, the unknown source and an
    // unrecognised one; the fields start disabled.
    EnableManual(box, false);
}

void cGPSDialog::OnGpsSourceChanged()
{
    switch (GetCurSel(IDC_GPS_SOURCE)) {
    case kGpsQb318:
        EnableManual(false, false);
        ShowCaption(false);
        FillSecond(kQbRate, 1, 0);
        break;
    case kGpsTrimble:
        ShowCaption(true);
        FillSecond(kTrimblePorts, 3, 0);
        SetText(IDC_GPS_LATITUDE, kZero);
        SetText(IDC_GPS_LONGITUDE, kZero);
        EnableManual(false, false);
        break;
    case kGpsWavecom:
        EnableManual(false, false);
        ShowCaption(false);
        FillRates();
        break;
    case kGpsUnknown:
        // For the unknown source the position fields follow the checkbox's current state.
        EnableManual(true, GetCheck(IDC_GPS_MANUAL));
        ShowCaption(false);
        FillRates();
        break;
    case kGpsTopcon:
        ShowCaption(true);
        FillSecond(kTopconPort, 1, 0);
        SetText(IDC_GPS_LATITUDE, kZero);
        SetText(IDC_GPS_LONGITUDE, kZero);
        EnableManual(false, false);
        break;
    default:
        break;
    }
}

void cGPSDialog::OnManualInput()
{
    const bool on = GetCheck(IDC_GPS_MANUAL);
    for (int id : {IDC_GPS_LAT_LABEL, IDC_GPS_LON_LABEL, IDC_GPS_LATITUDE, IDC_GPS_LONGITUDE})
        EnableControl(id, on);
}

void cGPSDialog::OnGpsApply()
{
    DeviceSession& s = *m_pSession;
    WorkerPause pause(s, "GPS");
    const int src = GetCurSel(IDC_GPS_SOURCE);
    const int sel = GetCurSel(IDC_GPS_SECOND);
    const int count = GetCount(IDC_GPS_SECOND);

    // Typing over an editable list leaves nothing selected: nothing to act on, nothing sent.
    if (src < kGpsQb318 || src > kGpsTopcon) {
        ShowMessage(this, GpsMsg::kNoSource, GpsMsg::kCaption);
        return;
    }
    // sel >= count also refuses a list with fewer entries than the index assumes.
    if (src == kGpsTrimble && (sel < 0 || sel > 2 || sel >= count)) {
        ShowMessage(this, GpsMsg::kNoPort, GpsMsg::kCaption);
        return;
    }
    const bool rated = src == kGpsWavecom || src == kGpsUnknown;
    if (rated && (sel < 0 || sel > 4 || sel >= count)) {
        ShowMessage(this, GpsMsg::kNoRate, GpsMsg::kCaption);
        return;
    }

    // A mistyped position would have the modem (and a network caster) work for the wrong
    // place: refuse it rather than send 0.
    const bool manual = src == kGpsUnknown && GetCheck(IDC_GPS_MANUAL);
    // A manual position applies only to the unknown source with the box checked; other sources
    // send no coordinates.
    std::string latitude, longitude;
    if (manual) {
        // Latitude is limited to 90 and longitude to 180 degrees.
        const auto lat = DegreesInField(*this, IDC_GPS_LATITUDE, 90);
        if (!lat) {
            ShowMessage(this, GpsMsg::kBadLatitude, GpsMsg::kCaption);
            return;
        }
        const auto lon = DegreesInField(*this, IDC_GPS_LONGITUDE, 180);
        if (!lon) {
            ShowMessage(this, GpsMsg::kBadLongitude, GpsMsg::kCaption);
            return;
        }
        latitude = SixDecimals(*lat);
        longitude = SixDecimals(*lon);
    }

    // Compares the choice against the record, which holds what the modem last confirmed or
    // reported.
    const bool alreadySet = s.m_GpsMode == "AUTO" && s.m_GpsSource == kSourceValues[src];
    std::string gga; // the #SETGGA line, empty when the modem is set already
    // The value passed to ReopenAtBaud, as sel is on the rated path; -1 means no reopen.
    int reopen = -1; // fixed-speed sources: the speed the PC takes after the message
    int result = kGpsReceiver;
    switch (src) {
    case kGpsQb318:
        if (!alreadySet) gga = "#SETGGA,AUTO,QB-318,COM0\r\n";
        reopen = 0;
        result = kGpsFixedQb318;
        break;
    case kGpsTrimble:
        // A different port resends even when the source matches. Example: record COM2 (index 1),
        // user picks index 2, and the line for COM3 goes out.
        if (!(alreadySet && sel == m_InitialPortIndex))
            gga = Text::Format("#SETGGA,AUTO,TRIMBLE,COM%d\r\n", sel + 1);
        reopen = 2;
        break;
    case kGpsWavecom:
        if (!alreadySet) gga = "#SETGGA,AUTO,WAVECOM,COM0\r\n";
        result = kGpsWavecomRate;
        break;
    case kGpsUnknown:
        // A manual position is always sent, since the coordinates may have changed.
        if (manual)
            gga = "#SETGGA,MANUAL," + latitude + "," + longitude + "\r\n";
        else if (!alreadySet)
            gga = "#SETGGA,AUTO,UNKNOWN,COM0\r\n";
        result = kGpsUnknownRate;
        break;
    case kGpsTopcon:
        if (!alreadySet) gga = "#SETGGA,AUTO,TOPCON,COM4\r\n";
        reopen = 4;
        break;
    }
    // Only the two rated sources send a speed line, and only when the pick differs from the
    // current index.
    const bool rateStep = rated && sel != s.m_BaudIndex.load();

    bool acknowledged = true;
    if (!gga.empty() || rateStep) {
        RunExchange(this, "Configuring the GPS...", [&](ExchangeProgress&) {
            LinkContext& ctx = s.m_Link;
            // Input left over from polling is drained first so it is not taken as the reply.
            DrainInput(ctx);
            if (!gga.empty()) {
                if (CommandExpectN(ctx, Tok::kOkLine, gga, kSendRetries, 0) != 1) {
                    acknowledged = false;
                    return;
                }
                // The record changes only after the modem acknowledged the source line.
                s.m_GpsMode = manual ? "MANUAL" : "AUTO";
                s.m_GpsSource = kSourceValues[src];
                if (manual) {
                    s.m_GpsLatitude = latitude;
                    s.m_GpsLongitude = longitude;
                }
                // These two sources have no link to auto-connect, so the flag is cleared.
                if (src == kGpsQb318 || src == kGpsWavecom) s.m_AutoConnect = 0;
                if (src == kGpsTrimble) s.m_GpsPort = Text::Format("COM%d", sel + 1);
                if (src == kGpsTopcon) s.m_GpsPort = "COM4";
            }
            if (rateStep) {
                const std::string line = std::string("#COM ") + kRates[sel] + "\r\n";
                if (CommandExpectN(ctx, Tok::kOkLine, line, kSendRetries, 0) != 1) {
                    acknowledged = false;
                    return;
                }
                // The port follows the new rate at once, since the modem acknowledged at the old
                // one.
                s.ReopenAtBaud(sel);
            }
        });
    }
    if (!acknowledged) {
        ShowMessage(this, GpsMsg::kError, GpsMsg::kCaption);
        return; // the worker resumes; the user may try again or cancel
    }
    ShowMessage(this, GpsMsg::kConfigured, GpsMsg::kCaption);
    // Fixed-speed sources reopen only if a source line went out, after the user closed the
    // message.
    if (reopen >= 0 && !gga.empty()) s.ReopenAtBaud(reopen);
    pause.Resume();
    EndDialog(result);
}

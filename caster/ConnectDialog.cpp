/*
 * Connects the modem to a caster mountpoint and runs the mountpoint chooser. ConnectToMountpoint
 * builds the connect line from the current caster entry while holding the config lock. It then
 * sends the line inside RunExchange under a wait cursor and shows the user the outcome it returns.
 * The chooser keeps a MountpointView over the session's source table. Its filter, header sort,
 * "Nearest first" and "Set" handlers each change the view and then call ShowRows, which refills
 * the list and keeps the highlighted record when it is still visible. Distances are measured from
 * the modem's manual position when it has one, otherwise from the saved "My position".
 */
#include "caster/ConnectDialog.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "caster/PositionFile.h"
#include "caster/SourceTable.h"
#include "link/Commands.h"
#include "link/Link.h"
#include "platform/DebugOut.h"
#include "platform/Text.h"
#include "session/Coordinates.h"
#include "session/ExchangeProgress.h"
#include "ui/Backend.h"

namespace {
// The retry count and budget are handed unchanged to CommandExpectEither for the connect command.
constexpr int kConnectRetries = 5;
constexpr int kConnectBudget = 512;

// Any other outcome, kConnectNoAnswer included, falls to the plain "Error" box.
void ShowOutcome(int outcome, ConnectVariant variant, Dialog* owner)
{
    switch (outcome) {
    case kConnectOk: ShowMessage(owner, CasterMsg::kConfigured); break;
    case kConnectNotResponding:
        ShowMessage(owner, CasterMsg::kNotResponding, CasterMsg::kError);
        break;
    case kConnectNotAuthorized:
        ShowMessage(owner, CasterMsg::kNotAuthorized, CasterMsg::kError);
        break;
    case kConnectBadMountpoint:
        ShowMessage(owner,
                    variant == ConnectVariant::Fixed ? "Invalid Mountpoint" : "Invalid Mountpoint.",
                    CasterMsg::kError);
        break;
    case kConnectError: ShowMessage(owner, CasterMsg::kConnectionError, CasterMsg::kError); break;
    default: ShowMessage(owner, "Error"); break;
    }
}
} // namespace

int ConnectToMountpoint(DeviceSession& s, std::string_view mountpoint, ConnectVariant variant,
                        Dialog* owner)
{
    std::string line;
    {
        // The line is built into a local string so that the exchange below runs without the config
        // lock held.
        const CasterConfig& cfg = s.m_CasterConfig;
        std::lock_guard<std::recursive_mutex> lock(cfg.mutex);
        const CasterServer* e = CurrentServer(cfg);
        // With no current caster entry, nothing is sent and kConnectNoAnswer is returned, which
        // ShowOutcome is not called for.
        if (!e) {
            ShowMessage(owner, CasterMsg::kNoCaster, CasterMsg::kError);
            return kConnectNoAnswer;
        }
        // Credentials are part of the line only when m_Auth is exactly "yes".
        line = Cmd::ConnectLine(e->m_Version.view(), cfg.m_Auth == "yes", e->m_Address.view(),
                                e->m_Port.view(), mountpoint, cfg.m_AuthUser.view(),
                                cfg.m_AuthPassword.view());
    }

    WaitCursor cursor;
    // Starts as kConnectError, so a refused line, or any reply other than the first token, is
    // reported as a connection error.
    int outcome = kConnectError;
    RunExchange(owner, "Connecting to " + std::string(mountpoint) + "...",
                [&](ExchangeProgress&) {
                    LinkContext& ctx = s.m_Link;
                    DrainInput(ctx);
                    DebugOut::Write("Sending Connect command...\r\n");
                    // A result of 1 means the first token, kCmdOk, was matched; only then is the
                    // caster's answer awaited.
                    if (CommandExpectEither(ctx, line, Tok::kCmdOk, Tok::kCmdError,
                                            kConnectRetries, kConnectBudget) == 1) {
                        DebugOut::Write("CMD_OK received...\r\n");
                        DebugOut::Write("Waiting for <OK ...\r\n");
                        outcome = ExpectConnectOutcome(ctx);
                    } else {
                        DebugOut::Write("CMD_Error received...\r\n");
                    }
                });
    // The outcome is shown after the exchange has finished; the cursor is restored only after that
    // message box closes.
    ShowOutcome(outcome, variant, owner);
    cursor.Restore();
    return outcome;
}

cConnectDialog::cConnectDialog(DeviceSession* session, Dialog* parent)
    : Dialog(166, parent), m_pSession(session)
{
    // The IDOK click and Enter (through OnOK) both lead to OnConnect.
    On(IDC_MOUNTPOINT_LIST, ControlEvent::SelChange, [this] { OnSelChange(); });
    On(IDC_MOUNTPOINT_LIST, ControlEvent::HeaderClick, [this] { OnHeaderClick(); });
    On(IDC_MOUNTPOINT_FILTER, ControlEvent::EditChange, [this] { OnFilterChange(); });
    On(IDC_MOUNTPOINT_NEAREST, ControlEvent::Clicked, [this] { OnNearestFirst(); });
    On(IDC_MY_POSITION_SET, ControlEvent::Clicked, [this] { OnSetMyPosition(); });
    On(IDOK, ControlEvent::Clicked, [this] { OnConnect(); });
}

void cConnectDialog::OnInitDialog()
{
    const DeviceSession& s = *m_pSession;
    // The view copies the first m_SourceCount records, so later changes to the session's table do
    // not reach the chooser.
    m_View = std::make_unique<MountpointView>(s.m_Source, s.m_SourceCount);
    // A saved position also fills the two edit fields, so the user sees it and can change it.
    m_MyPosition = LoadMyPosition(s.m_ProgramDir);
    if (m_MyPosition) {
        SetText(IDC_MY_LATITUDE, SixDecimals(m_MyPosition->lat));
        SetText(IDC_MY_LONGITUDE, SixDecimals(m_MyPosition->lon));
    }
    // The reference is set before the first fill so that the distance cells are computed; -1
    // highlights the first row.
    UseReference();
    ShowRows(-1);
}

void cConnectDialog::OnOK() { OnConnect(); }

// Maps the list row through Visible() to a table record. Returns -1 when there is no view, no row
// is highlighted, or the row is beyond the visible rows.
int cConnectDialog::SelectedRecord() const
{
    if (!m_View) return -1;
    const int row = GetCurSel(IDC_MOUNTPOINT_LIST);
    const std::vector<int>& visible = m_View->Visible();
    if (row < 0 || row >= int(visible.size())) return -1;
    return visible[size_t(row)];
}

void cConnectDialog::OnSelChange() { ShowEntry(SelectedRecord()); }

void cConnectDialog::UseReference()
{
    // The modem's manual position takes precedence over My position.
    const std::optional<GeoPoint> modem = ModemManualPosition(*m_pSession);
    m_View->SetReference(modem ? modem : m_MyPosition);
    SetText(IDC_DISTANCE_NOTE, modem         ? ChooserMsg::kFromModem
                               : m_MyPosition ? ChooserMsg::kFromMine
                                              : ChooserMsg::kNoReference);
}

void cConnectDialog::ShowRows(int keepRecord)
{
    const std::vector<int>& visible = m_View->Visible();
    // Example: with visible {4, 1, 7}, keepRecord 7 selects row 2, while a filtered-out record
    // such as 3 falls back to row 0.
    int row = visible.empty() ? -1 : 0;
    if (keepRecord >= 0) {
        const auto it = std::find(visible.begin(), visible.end(), keepRecord);
        if (it != visible.end()) row = int(it - visible.begin());
    }
    SetItems(IDC_MOUNTPOINT_LIST, m_View->Rows(), row);
    SetSortIndicator(IDC_MOUNTPOINT_LIST, m_View->SortColumn(), m_View->SortAscending());
    ShowEntry(row < 0 ? -1 : visible[size_t(row)]);
}

void cConnectDialog::OnFilterChange()
{
    // Read before the filter changes Visible(), so that the same record can be highlighted again.
    const int keep = SelectedRecord();
    m_View->SetFilter(GetText(IDC_MOUNTPOINT_FILTER, kEditLimit));
    ShowRows(keep);
}

void cConnectDialog::OnHeaderClick()
{
    const int column = GetClickedColumn(IDC_MOUNTPOINT_LIST);
    if (column < 0) return;
    // A second click on the same header turns the order round.
    const bool ascending = m_View->SortColumn() == column ? !m_View->SortAscending() : true;
    const int keep = SelectedRecord();
    m_View->SortBy(column, ascending);
    ShowRows(keep);
}

void cConnectDialog::OnNearestFirst()
{
    // Without a reference every distance is empty, so sorting would not change the order; the user
    // is told to set a position instead.
    if (!m_View->Reference()) {
        ShowMessage(this, ChooserMsg::kNoReference, ChooserMsg::kCaption);
        return;
    }
    // Records without a distance sort last, so the front entry is the nearest one whenever any
    // record has a position.
    m_View->SortBy(kColDistance, true);
    // The nearest one is what the user asked for: it gets the highlight.
    ShowRows(m_View->Visible().empty() ? -1 : m_View->Visible().front());
}

void cConnectDialog::OnSetMyPosition()
{
    // Latitude is checked first, within ±90, then longitude within ±180; the first bad field stops
    // the update.
    const auto lat = DegreesInField(*this, IDC_MY_LATITUDE, 90);
    if (!lat) {
        ShowMessage(this, CoordinateMsg::kBadLatitude, ChooserMsg::kCaption);
        return;
    }
    const auto lon = DegreesInField(*this, IDC_MY_LONGITUDE, 180);
    if (!lon) {
        ShowMessage(this, CoordinateMsg::kBadLongitude, ChooserMsg::kCaption);
        return;
    }
    // Kept in memory even when saving fails, as the message tells the user.
    m_MyPosition = GeoPoint{*lat, *lon};
    if (!SaveMyPosition(m_pSession->m_ProgramDir, *m_MyPosition))
        ShowMessage(this, ChooserMsg::kNotSaved, ChooserMsg::kCaption);
    const int keep = SelectedRecord();
    // This recomputes every distance; when the modem has a manual position, that stays the
    // reference and the new value only fills m_MyPosition.
    UseReference();
    ShowRows(keep);
}

void cConnectDialog::ShowEntry(int record)
{
    // An out-of-range record resets each detail field to its template caption.
    if (!m_View || record < 0 || record >= m_View->Records()) {
        // Nothing highlighted: the frames show their captions only.
        for (int id : {IDC_MOUNTPOINT_NAME, IDC_MOUNTPOINT_AUTH, IDC_MOUNTPOINT_FORMAT,
                       IDC_MOUNTPOINT_SOLUTION, IDC_MOUNTPOINT_SYSTEMS, IDC_MOUNTPOINT_MESSAGES,
                       IDC_MOUNTPOINT_BITRATE, IDC_MOUNTPOINT_COUNTRY})
            SetText(id, State(id).tmpl.text);
        return;
    }
    const SourceEntry& e = m_View->Entry(record);
    SetText(IDC_MOUNTPOINT_NAME, Text::Format("Name: %s", e.m_Identifier.c_str()));
    // Any authentication value other than "N" is shown as Basic; any solution other than "0" is
    // shown as VRS.
    SetText(IDC_MOUNTPOINT_AUTH, Text::Format("Authorization: %s",
                                              e.m_Authentication == "N" ? "None" : "Basic"));
    SetText(IDC_MOUNTPOINT_FORMAT, Text::Format("Format: %s", e.m_Format.c_str()));
    SetText(IDC_MOUNTPOINT_SOLUTION,
            Text::Format("Solution: %s", e.m_Solution == "0" ? "Simple Base" : "VRS"));
    SetText(IDC_MOUNTPOINT_SYSTEMS, Text::Format("Systems: %s", e.m_NavSystem.c_str()));
    SetText(IDC_MOUNTPOINT_MESSAGES, Text::Format("Messages: %s", e.m_FormatDetails.c_str()));
    SetText(IDC_MOUNTPOINT_BITRATE, Text::Format("Bitrate: %s", e.m_Bitrate.c_str()));
    SetText(IDC_MOUNTPOINT_COUNTRY, Text::Format("Country: %s", e.m_Country.c_str()));
}

void cConnectDialog::OnConnect()
{
    const int record = SelectedRecord();
    if (record < 0) return;
    DeviceSession& s = *m_pSession;
    // A copy: the message boxes below let the UI run.
    const std::string mountpoint = m_View->Entry(record).m_Mountpoint.str();
    const int outcome = ConnectToMountpoint(s, mountpoint, ConnectVariant::Chooser, this);
    // Ok closes the dialog with kChooserConfigured, the three refusals close it with 0, and
    // NoAnswer or Error keep the chooser open.
    switch (outcome) {
    case kConnectOk: EndDialog(kChooserConfigured); break;
    case kConnectNotResponding:
    case kConnectNotAuthorized:
    case kConnectBadMountpoint: EndDialog(0); break;
    default: break; // the user may try again or pick another mountpoint
    }
}

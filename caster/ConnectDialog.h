#pragma once
#include <memory>
#include <optional>
#include <string_view>

#include "caster/Mountpoints.h"
#include "ui/Dialog.h"

struct DeviceSession;

// Controls of the mountpoint chooser (template 166).
enum ConnectControl {
    IDC_MOUNTPOINT_LIST = 1077,
    IDC_MOUNTPOINT_GROUP = 1080,
    IDC_MOUNTPOINT_NAME = 1081,
    IDC_MOUNTPOINT_AUTH = 1082,
    IDC_MOUNTPOINT_FORMAT = 1083,
    IDC_MOUNTPOINT_SOLUTION = 1084,
    IDC_MOUNTPOINT_FILTER_LABEL = 1201,
    IDC_MOUNTPOINT_FILTER = 1202,
    IDC_MOUNTPOINT_NEAREST = 1203,
    IDC_MOUNTPOINT_DETAILS = 1204,
    IDC_MOUNTPOINT_SYSTEMS = 1205,
    IDC_MOUNTPOINT_MESSAGES = 1206,
    IDC_MOUNTPOINT_BITRATE = 1207,
    IDC_MOUNTPOINT_COUNTRY = 1208,
    IDC_MY_POSITION_LABEL = 1209,
    IDC_MY_LATITUDE = 1210,
    IDC_MY_LONGITUDE = 1211,
    IDC_MY_POSITION_SET = 1212,
    IDC_DISTANCE_NOTE = 1213,
};

// What the chooser tells the user about distances.
namespace ChooserMsg {
inline constexpr const char* kCaption = "Attention";
inline constexpr const char* kFromModem = "Distances from the modem's manual position";
inline constexpr const char* kFromMine = "Distances from My position";
inline constexpr const char* kNoReference = "Distances: type My position and press Set";
inline constexpr const char* kNotSaved =
    "My position could not be saved in the program directory; it holds until the list closes.";
} // namespace ChooserMsg

// Where a mountpoint connect comes from: the configured fixed mountpoint or the chooser.
enum class ConnectVariant { Fixed, Chooser };

// What the caster said to a connect, as ExpectConnectOutcome reports it; kConnectError also
// when the modem refused the line.
enum ConnectOutcome {
    kConnectNoAnswer = 0,
    kConnectOk = 1,
    kConnectNotResponding = 2,
    kConnectNotAuthorized = 3,
    kConnectBadMountpoint = 4,
    kConnectError = 5,
};

// Has the modem connect to mountpoint on the current caster and shows the user the outcome,
// which it returns. Ending the application on kConnectOk is left to the caller. The session
// worker must be paused; owner owns the message boxes.
int ConnectToMountpoint(DeviceSession& s, std::string_view mountpoint, ConnectVariant variant,
                        Dialog* owner);

// The mountpoint chooser over the last source table. Connect sends the highlighted
// mountpoint; an answer that settles it closes the chooser: with kChooserConfigured when the
// modem is connected (its caller then ends the application), with 0 when the caster refused.
// The filter narrows the rows, a header click or "Nearest first" orders them; distances are
// measured from the modem's manual position, else from "My position" (kept in position.cfg).
class cConnectDialog : public Dialog {
public:
    static constexpr int kChooserConfigured = 1;

    cConnectDialog(DeviceSession* session, Dialog* parent);

    void OnInitDialog() override;
    void OnOK() override; // Enter: Connect

    // The rows shown now (for tests and the bench): the view behind the list.
    const MountpointView& View() const { return *m_View; }
    // Record number of the highlighted row, -1 none.
    int SelectedRecord() const;

private:
    void OnSelChange();
    void OnConnect();
    void OnFilterChange();
    void OnHeaderClick();
    void OnNearestFirst();
    void OnSetMyPosition();
    void ShowEntry(int record);
    // Fills the list from the view, keeping the highlighted record when it still shows (the
    // first row otherwise).
    void ShowRows(int keepRecord);
    void UseReference();

    DeviceSession* m_pSession; // the window icon (128) comes with the template
    std::unique_ptr<MountpointView> m_View;
    std::optional<GeoPoint> m_MyPosition;
};

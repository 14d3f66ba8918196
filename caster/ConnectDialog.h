#pragma once
#include <string_view>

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
};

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

// The mountpoint chooser over the last source table. Connect sends the chosen mountpoint;
// an answer that settles it closes the chooser: with kChooserConfigured when the modem is
// connected (its caller then ends the application), with 0 when the caster refused.
class cConnectDialog : public Dialog {
public:
    static constexpr int kChooserConfigured = 1;

    cConnectDialog(DeviceSession* session, Dialog* parent);

    void OnInitDialog() override;
    void OnOK() override; // Enter: Connect

private:
    void OnSelChange();
    void OnConnect();
    void ShowEntry(int i);

    DeviceSession* m_pSession; // the window icon (128) comes with the template
};

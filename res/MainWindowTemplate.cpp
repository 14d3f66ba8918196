#include "res/DiagnosticsIds.h"
#include "res/Templates.h"
#include "res/Version.h"

// Three looks share the window. Idle and connecting: logo, plug picture and progress text,
// centred. Connected: device picture on the left, status panel on the right, signal icon
// and SIM line under the panel. The areas of the two sets overlap; they are never shown
// together.
//
// Controls listed later stack on top of earlier ones, so the grey placeholders come before
// the live icons that take their places, and the empty server line before the check box.

namespace {

using K = ControlKind;

constexpr int kMargin = 7;
constexpr int kIconY = 143, kIconW = 25, kIconH = 15;

// Connected look: device picture column and status panel beside it.
constexpr int kDeviceX = kMargin, kDeviceY = 24, kDeviceW = 56, kDeviceH = 100;
constexpr int kPanelX = 70, kPanelY = 24, kPanelW = 132, kPanelH = 74;
constexpr int kLineX = kPanelX + 7, kLineW = kPanelW - 12, kLineH = 8;
constexpr int kLineY0 = kPanelY + 12, kLinePitch = 11;
constexpr int kLastLineY = kLineY0 + 4 * kLinePitch + 2; // server line or check box
constexpr int kSignalX = kPanelX, kSignalY = 103, kSignalW = 32, kSignalH = 28;

// Idle look, centred on the window.
constexpr int kLogoX = 24, kLogoY = 28, kLogoW = 161, kLogoH = 30;
constexpr int kPlugX = 44, kPlugY = 62, kPlugW = 121, kPlugH = 52;

ControlTemplate Line(int id, int row)
{
    return {id, K::Label, kLineX, kLineY0 + row * kLinePitch, kLineW, kLineH, "", kHidden};
}

ControlTemplate Picture(int id, int x, int y, int w, int h, int bitmap, unsigned styles = kHidden)
{
    return {id, K::Picture, x, y, w, h, "", styles, bitmap};
}

ControlTemplate BottomIcon(int id, int x, int icon, unsigned styles = kHidden | kNotify)
{
    return {id, K::Icon, x, kIconY, kIconW, kIconH, "", styles, icon};
}

ControlTemplate SignalIcon(int id, int bitmap)
{
    return Picture(id, kSignalX, kSignalY, kSignalW, kSignalH, bitmap);
}

ControlTemplate ConnectingPicture(int id, int bitmap, unsigned styles = kHidden)
{
    return Picture(id, kPlugX, kPlugY, kPlugW, kPlugH, bitmap, styles);
}

DialogTemplate Build()
{
    DialogTemplate t;
    t.id = 102;
    t.title = std::string("ZANTOR Telvarion v") + kProgramVersion;
    t.systemMenuItems = {{IDM_DIAGNOSTICS, "Diagnostics…", "Ctrl+D"}};
    t.systemMenu = true;
    t.minimizeBox = true;
    t.iconId = 128;
    t.controls = {
        // Top row.
        {1002, K::Label, kMargin, 9, 36, 8, "Com Port :"},
        {1063, K::ComboList, 45, 7, 96, 90, ""}, // height includes the drop-down list
        {1001, K::Button, 150, 6, 52, 14, "Connect"},
        {1039, K::Button, 150, 6, 52, 14, "Disconnect", kHidden},

        // Idle and connecting.
        Picture(1009, kLogoX, kLogoY, kLogoW, kLogoH, 143, 0),
        ConnectingPicture(1018, 131, 0),
        ConnectingPicture(1019, 132),
        ConnectingPicture(1020, 133),
        ConnectingPicture(1021, 134),
        ConnectingPicture(1022, 135),
        {1033, K::Label, kMargin, 117, 209 - 2 * kMargin, kLineH, "", kCenter},

        // Connected: device picture with the firmware label under it.
        Picture(1016, kDeviceX, kDeviceY, kDeviceW, kDeviceH, 129),
        Picture(1017, kDeviceX, kDeviceY, kDeviceW, kDeviceH, 130),
        {1031, K::Label, kDeviceX, 128, kDeviceW, kLineH, "", kNotify | kCenter},

        // Connected: status panel.
        {1003, K::GroupBox, kPanelX, kPanelY, kPanelW, kPanelH, "Current Configuration :",
         kHidden},
        Line(1005, 0),
        Line(1006, 1),
        Line(1007, 2),
        Line(1008, 3),
        {1023, K::Label, kLineX, kLastLineY, kLineW, kLineH, "", kHidden},
        {1004, K::CheckBox, kLineX, kLastLineY - 1, kLineW, 10, "Automatic Connection", kHidden},

        // Connected: signal level and SIM / APN state.
        SignalIcon(1010, 136),
        SignalIcon(1011, 141),
        SignalIcon(1012, 137),
        SignalIcon(1013, 138),
        SignalIcon(1014, 139),
        SignalIcon(1015, 140),
        {1032, K::Label, kSignalX + kSignalW + 4, kSignalY + 10, 96, kLineH, "", kHidden},

        // Bottom row: placeholders first, the live icons over them.
        BottomIcon(1034, 48, 151, kHidden),
        BottomIcon(1036, 91, 152, kHidden),
        BottomIcon(1035, 134, 154, kHidden),
        BottomIcon(1037, 177, 153, kHidden),
        BottomIcon(1024, 7, 145, kNotify),
        BottomIcon(1091, 7, 170),
        BottomIcon(1025, 48, 144),
        BottomIcon(1026, 91, 150),
        BottomIcon(1027, 91, 146),
        BottomIcon(1028, 134, 149),
        BottomIcon(1029, 177, 147),
        BottomIcon(1030, 177, 148),
        BottomIcon(1038, 177, 155),

        // Never shown: they carry Enter and Escape.
        {1, K::Button, 150, 24, 52, 14, "Aceptar", kHidden | kDefault},
        {2, K::Button, 150, 40, 52, 14, "Cancelar", kHidden},
    };
    return t;
}

} // namespace

const DialogTemplate& MainWindowTemplate()
{
    static const DialogTemplate t = Build();
    return t;
}

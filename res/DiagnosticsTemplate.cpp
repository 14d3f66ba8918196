/*
 * Describes the modeless Diagnostics window as a static table laid out from a few constants. It
 * holds a session frame with label and value pairs in two columns, a framed signal plot, a framed
 * read-only log, and the save and close buttons.
 */
#include "res/DiagnosticsIds.h"
#include "res/Templates.h"

// The session at a glance (two columns of label and value), the signal plot, the exchange log,
// and the report button. Modeless: Close and Escape only take it down.
const DialogTemplate& DiagnosticsTemplate()
{
    using K = ControlKind;
    // The label width is kV1 - kL1 = 44. The values end at 158, eight units before the right
    // column's labels at 166.
    constexpr int kL1 = 14, kV1 = 58, kVW1 = 100; // left column: label, value
    // The right values end at 214 + 102 = 316, the same right edge as the plot and the log (14 +
    // 302).
    constexpr int kL2 = 166, kV2 = 214, kVW2 = 102;
    // The three rows sit at y 15, 26 and 37. The last one ends at 45, inside the Session frame
    // that runs from 4 to 52.
    constexpr int kRow0 = 15, kPitch = 11, kH = 8;
    static const DialogTemplate t{
        180, "Diagnostics", 330, 262, "MS Shell Dlg", 8, true, false, 128,
        {
            {1811, K::GroupBox, 7, 4, 316, 48, "Session"},
            {1812, K::Label, kL1, kRow0, kV1 - kL1, kH, "Port:"},
            {IDC_DIAG_PORT, K::Label, kV1, kRow0, kVW1, kH, ""},
            {1813, K::Label, kL2, kRow0, kV2 - kL2, kH, "Speed:"},
            {IDC_DIAG_SPEED, K::Label, kV2, kRow0, kVW2, kH, ""},
            {1814, K::Label, kL1, kRow0 + kPitch, kV1 - kL1, kH, "SIM / APN:"},
            {IDC_DIAG_SIM, K::Label, kV1, kRow0 + kPitch, kVW1, kH, ""},
            {1815, K::Label, kL2, kRow0 + kPitch, kV2 - kL2, kH, "Caster link:"},
            {IDC_DIAG_LINK, K::Label, kV2, kRow0 + kPitch, kVW2, kH, ""},
            {1816, K::Label, kL1, kRow0 + 2 * kPitch, kV1 - kL1, kH, "Signal level:"},
            {IDC_DIAG_SIGNAL, K::Label, kV1, kRow0 + 2 * kPitch, kVW1, kH, ""},

            {1817, K::GroupBox, 7, 56, 316, 98, "Signal level over the session"},
            {IDC_DIAG_PLOT, K::Plot, 14, 67, 302, 82, "level (-1 none, 0 no service ... 4)"},

            {1818, K::GroupBox, 7, 158, 316, 80, "Exchange log"},
            {IDC_DIAG_LOG, K::Edit, 14, 169, 302, 64, "", kReadOnly | kMultiLine | kVScroll},

            {IDC_DIAG_SAVE, K::Button, 7, 243, 64, 14, "Save report…"},
            {2, K::Button, 259, 243, 64, 14, "Close"},
        }};
    return t;
}

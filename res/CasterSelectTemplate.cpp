/*
 * Describes the Caster Configuration dialog as a static table. It holds a server combo with a
 * browse button, user and password shown in framed labels, two check boxes with an edit field
 * under the second, and OK and Cancel.
 */
#include "res/Templates.h"

// Labels at x 12, fields from x 70, OK and Cancel bottom right as in the other caster dialogs.
const DialogTemplate& CasterSelectTemplate()
{
    using K = ControlKind;
    // Rows step by 20 units from y 16. The edit at x 24 is indented under the mountpoint check box
    // at y 96.
    static const DialogTemplate t{
        163,
        "Caster Configuration",
        209,
        165,
        "MS Shell Dlg",
        8,
        true,
        false,
        0,
        {
            {1058, K::Label, 12, 16, 56, 8, "Server :"},
            {1000, K::ComboList, 70, 14, 105, 80, "", kVScroll},
            {1073, K::Button, 179, 13, 18, 14, "..."},
            {1059, K::Label, 12, 36, 56, 8, "User :"},
            {1075, K::Label, 70, 34, 127, 12, "", kBorder},
            {1060, K::Label, 12, 56, 56, 8, "Password :"},
            {1076, K::Label, 70, 54, 127, 12, "", kBorder},
            {1048, K::CheckBox, 12, 76, 185, 10, "Authentification required"},
            {1092, K::CheckBox, 12, 96, 185, 10, "Automatic Mountpoint connection"},
            {1093, K::Edit, 24, 110, 173, 12, ""},
            {1, K::Button, 93, 144, 50, 14, "OK", kDefault},
            {2, K::Button, 147, 144, 50, 14, "Cancel"},
        }};
    return t;
}

/*
 * Describes the fixed layout of the dialog for editing one entry. It has a drop-down list and edit
 * fields for name, server, port, user and password, each with a label at its left, plus OK and
 * Cancel buttons.
 */
#include "res/Templates.h"

// Labels at x 12 (wide enough for "Organization:"), fields from x 70.
const DialogTemplate& CasterEditTemplate()
{
    using K = ControlKind;
    // Built once, on the first call, and returned by reference afterwards. Each label sits 2 units
    // below its field, which centres an 8-high label in a 12-high field (16 against 14). The
    // buttons end at x 197 (147 + 50), level with the fields (70 + 127). Ids 1 and 2 are the
    // standard OK and Cancel ids.
    static const DialogTemplate t{165,
                                  "Configuration",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1062, K::Label, 12, 16, 56, 8, "Ntrip :"},
                                      {1063, K::ComboList, 70, 14, 127, 50, "", kVScroll},
                                      {1058, K::Label, 12, 36, 56, 8, "Name :"},
                                      {1042, K::Edit, 70, 34, 127, 12, ""},
                                      {1059, K::Label, 12, 56, 56, 8, "Server :"},
                                      {1043, K::Edit, 70, 54, 127, 12, ""},
                                      {1060, K::Label, 12, 76, 56, 8, "Port :"},
                                      {1044, K::Edit, 70, 74, 127, 12, ""},
                                      {1075, K::Label, 12, 96, 56, 8, "User :"},
                                      {1045, K::Edit, 70, 94, 127, 12, ""},
                                      {1076, K::Label, 12, 116, 56, 8, "Password :"},
                                      {1046, K::Edit, 70, 114, 127, 12, ""},
                                      {1, K::Button, 93, 144, 50, 14, "OK", kDefault},
                                      {2, K::Button, 147, 144, 50, 14, "Cancel"},
                                  }};
    return t;
}

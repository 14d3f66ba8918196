/*
 * Describes three small settings dialogs as static tables on the 209 by 165 layout of the caster
 * dialogs. Each one ends in an OK button flagged default with Cancel beside it.
 */
#include "res/Templates.h"

// The device-settings dialogs the icon row opens: APN, relay service, serial number.

// Labels at x 12, fields from x 62; the hidden check box keeps its place under the fields.
const DialogTemplate& ApnTemplate()
{
    using K = ControlKind;
    // Rows step by 22 units from y 24, and each edit sits two units higher than its label. The
    // IMEI edit is read-only, so the dialog only displays it.
    static const DialogTemplate t{101,
                                  "APN Options",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1049, K::Label, 12, 24, 46, 8, "APN :"},
                                      {1042, K::Edit, 62, 22, 135, 12, ""},
                                      {1050, K::Label, 12, 46, 46, 8, "User :"},
                                      {1043, K::Edit, 62, 44, 135, 12, ""},
                                      {1051, K::Label, 12, 68, 46, 8, "Password :"},
                                      {1044, K::Edit, 62, 66, 135, 12, ""},
                                      {1052, K::Label, 12, 90, 46, 8, "IMEI :"},
                                      {1045, K::Edit, 62, 88, 135, 12, "", kReadOnly},
                                      {1048, K::CheckBox, 62, 110, 135, 10,
                                       "Configuración Automática", kHidden},
                                      {1046, K::Button, 93, 144, 50, 14, "OK", kDefault},
                                      {1047, K::Button, 147, 144, 50, 14, "Cancel"},
                                  }};
    // A function-local static is built once, on the first call, with thread-safe initialization.
    // The reference returned stays valid for the rest of the program.
    return t;
}

// The explanatory text above the three values a rover user copies; they read as text, so
// the fields have no frame.
const DialogTemplate& BroadcastTemplate()
{
    using K = ControlKind;
    // The multi-line text frame spans y 26 to 86. The three value rows follow every 14 units from
    // y 94, each read-only 10-unit edit set a unit above its label.
    static const DialogTemplate t{169,
                                  "Zantor KVX Connect Service",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1085, K::CheckBox, 10, 10, 189, 10,
                                       "Enable Zantor KVX Connect Service"},
                                      {1090, K::Edit, 8, 26, 197, 60, "",
                                       kReadOnly | kMultiLine | kNoFrame},
                                      {1041, K::Label, 10, 94, 50, 8, "IP :"},
                                      {1086, K::Edit, 62, 93, 137, 10, "", kReadOnly | kNoFrame},
                                      {1065, K::Label, 10, 108, 50, 8, "Port :"},
                                      {1087, K::Edit, 62, 107, 137, 10, "", kReadOnly | kNoFrame},
                                      {1088, K::Label, 10, 122, 50, 8, "Mountpoint :"},
                                      {1089, K::Edit, 62, 121, 137, 10, "", kReadOnly | kNoFrame},
                                      {1, K::Button, 93, 144, 50, 14, "OK", kDefault},
                                      {2, K::Button, 147, 144, 50, 14, "Cancel"},
                                  }};
    return t;
}

// Describes the Serial Number Update dialog: one right-aligned label and edit pair at mid-height,
// with OK and Cancel below.
const DialogTemplate& SerialNumberTemplate()
{
    using K = ControlKind;
    // The label is right-aligned in the span from 8 to 70, so its text ends four units before the
    // edit, which starts at x 74.
    static const DialogTemplate t{167,
                                  "Serial Number Update",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1005, K::Label, 8, 64, 62, 8, "Serial Number :", kRight},
                                      {1084, K::Edit, 74, 62, 125, 12, ""},
                                      {1, K::Button, 93, 144, 50, 14, "OK", kDefault},
                                      {2, K::Button, 147, 144, 50, 14, "Cancel"},
                                  }};
    return t;
}

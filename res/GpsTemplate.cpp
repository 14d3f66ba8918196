#include "res/Templates.h"

// "Com Port :" and "Baudrate :" share one place: the dialog shows one of them at a time.
// The manual position is indented under its check box; the rest as in the caster dialogs.
const DialogTemplate& GpsTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{162,
                                  "GPS Configuration",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1064, K::Label, 12, 16, 56, 8, "GPS :"},
                                      {1072, K::ComboEdit, 70, 14, 127, 80, "", kVScroll},
                                      {1065, K::Label, 12, 36, 56, 8, "Com Port :", kHidden},
                                      {1069, K::Label, 12, 36, 56, 8, "Baudrate :"},
                                      {1063, K::ComboEdit, 70, 34, 127, 80, "", kVScroll},
                                      {1068, K::CheckBox, 12, 60, 185, 10, "Manual Input"},
                                      {1066, K::Label, 24, 80, 44, 8, "Latitude :", kDisabled},
                                      {1070, K::Edit, 70, 78, 127, 12, "", kDisabled},
                                      {1067, K::Label, 24, 100, 44, 8, "Longitude :", kDisabled},
                                      {1071, K::Edit, 70, 98, 127, 12, "", kDisabled},
                                      {1046, K::Button, 93, 144, 50, 14, "OK", kDefault},
                                      {1047, K::Button, 147, 144, 50, 14, "Cancel"},
                                  }};
    return t;
}

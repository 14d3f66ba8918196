#include "res/Templates.h"

// "Com Port :" and "Baudrate :" share one place: the dialog shows one of them at a time.
// The manual position is indented under its check box.
const DialogTemplate& GpsTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{162,
                                  "GPS Configuration",
                                  186,
                                  138,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  0,
                                  {
                                      {1064, K::Label, 12, 16, 50, 8, "GPS :"},
                                      {1072, K::ComboEdit, 66, 14, 108, 80, "", kVScroll},
                                      {1065, K::Label, 12, 36, 50, 8, "Com Port :", kHidden},
                                      {1069, K::Label, 12, 36, 50, 8, "Baudrate :"},
                                      {1063, K::ComboEdit, 66, 34, 108, 80, "", kVScroll},
                                      {1068, K::CheckBox, 12, 58, 100, 10, "Manual Input"},
                                      {1066, K::Label, 24, 76, 40, 8, "Latitude :", kDisabled},
                                      {1070, K::Edit, 66, 74, 108, 12, "", kDisabled},
                                      {1067, K::Label, 24, 94, 40, 8, "Longitude :", kDisabled},
                                      {1071, K::Edit, 66, 92, 108, 12, "", kDisabled},
                                      {1046, K::Button, 70, 116, 50, 14, "OK", kDefault},
                                      {1047, K::Button, 124, 116, 50, 14, "Cancel"},
                                  }};
    return t;
}

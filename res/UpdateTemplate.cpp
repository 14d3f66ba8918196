#include "res/Templates.h"

// Phase 1 shows the three fields, phase 2 the cable picture in their place, the run the status
// line and the bar; Start Update and Continue share the bottom left. Start Update comes up
// once the worker waits for it, so an early click is never lost.
const DialogTemplate& UpdateTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{103,
                                  "Telvarion Update",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  true,
                                  false,
                                  128,
                                  {
                                      {1, K::Button, 93, 144, 50, 14, "OK", kDefault | kHidden},
                                      {2, K::Button, 147, 144, 50, 14, "Cancel"},
                                      {1018, K::Picture, 12, 12, 185, 77, "", kHidden, 131},
                                      {1058, K::Label, 12, 32, 50, 8, "APN :"},
                                      {1042, K::Edit, 64, 30, 133, 12, ""},
                                      {1059, K::Label, 12, 52, 50, 8, "User :"},
                                      {1043, K::Edit, 64, 50, 133, 12, ""},
                                      {1060, K::Label, 12, 72, 50, 8, "Password :"},
                                      {1044, K::Edit, 64, 70, 133, 12, ""},
                                      {1055, K::Label, 12, 100, 185, 8, "", kHidden},
                                      {1057, K::Progress, 12, 114, 185, 12, "", kHidden},
                                      {1056, K::Button, 12, 144, 60, 14, "Start Update", kHidden},
                                      {1061, K::Button, 12, 144, 60, 14, "Continue", kHidden},
                                  }};
    return t;
}

#include "res/Templates.h"

// The small window shown while the modem works: what it does, and how far it got. No close
// box: it closes when the exchange ends.
const DialogTemplate& ProgressTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{
        170, "TelvarionPC", 230, 54, "MS Shell Dlg", 8, false, false, 128,
        {
            {1201, K::Label, 10, 9, 210, 8, ""},
            {1202, K::Label, 10, 23, 210, 8, ""},
            {1203, K::Label, 10, 35, 210, 8, ""},
        }};
    return t;
}

#include "res/Templates.h"

// PLACEHOLDER: replaced by the real template.
const DialogTemplate& CasterListTemplate()
{
    static const DialogTemplate t{164, "", 209, 165, "MS Shell Dlg", 8, true, false, 0, {}};
    return t;
}

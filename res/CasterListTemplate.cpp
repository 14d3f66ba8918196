/*
 * Describes the Caster List dialog as a static table in dialog units: a list box on the left, Add,
 * Edit and Delete stacked beside it, and OK at the bottom right.
 */
#include "res/Templates.h"

// No system menu: OK is the only way out.
const DialogTemplate& CasterListTemplate()
{
    using K = ControlKind;
    // The buttons start at x 147, seven units past the list's right edge at 140, and end at 197,
    // twelve units short of the 209-unit width.
    static const DialogTemplate t{164,
                                  "Caster List",
                                  209,
                                  165,
                                  "MS Shell Dlg",
                                  8,
                                  false,
                                  false,
                                  0,
                                  {
                                      {1077, K::ListBox, 12, 12, 128, 146, "", kVScroll | kBorder},
                                      {1078, K::Button, 147, 12, 50, 14, "Add"},
                                      {1079, K::Button, 147, 30, 50, 14, "Edit"},
                                      {1073, K::Button, 147, 48, 50, 14, "Delete"},
                                      {1, K::Button, 147, 144, 50, 14, "OK", kDefault},
                                  }};
    return t;
}

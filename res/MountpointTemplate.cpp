#include "res/Templates.h"

// The mountpoint chooser: the caster's mountpoints on top, the selected one's details framed
// below, Connect bottom right as in the other caster dialogs. The group box is wide enough
// for an identifier of about 35 characters; longer ones are cut by their line.
const DialogTemplate& MountpointTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{
        166, "Caster List", 209, 165, "MS Shell Dlg", 8, true, false, 128,
        {
            {1077, K::ListBox, 7, 7, 195, 84, "", kVScroll | kBorder | kNotify},
            {1080, K::GroupBox, 7, 95, 140, 63, "Server :"},
            {1081, K::Label, 14, 107, 128, 8, "Name :"},
            {1082, K::Label, 14, 119, 128, 8, "Authorization :"},
            {1083, K::Label, 14, 131, 128, 8, "Format :"},
            {1084, K::Label, 14, 143, 128, 8, "Solution :"},
            {2, K::Button, 152, 126, 50, 14, "Cancelar", kHidden},
            {1, K::Button, 152, 144, 50, 14, "Connect", kDefault},
        }};
    return t;
}

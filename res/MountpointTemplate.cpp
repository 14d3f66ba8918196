#include "res/Templates.h"

// The mountpoint chooser: a filter and "Nearest first" above the caster's mountpoints in
// columns; below them the selected one's details in two frames (what the modem is told, and
// what a surveyor chooses by); "My position" and Connect at the bottom. The messages of a
// stream get three lines; other lines too long for their frame are cut by their label.
const DialogTemplate& MountpointTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{
        166, "Caster List", 320, 246, "MS Shell Dlg", 8, true, false, 128,
        {
            {1201, K::Label, 7, 9, 26, 8, "Filter :"},
            {1202, K::Edit, 35, 7, 120, 12, ""},
            {1203, K::Button, 243, 6, 70, 14, "Nearest first"},
            {1077, K::ListBox, 7, 24, 306, 100, "", kVScroll | kBorder | kNotify, 0,
             {{"Mountpoint", 88}, {"Format", 58}, {"km", 34, true}, {"Network", 70},
              {"NMEA", 36}}},
            {1080, K::GroupBox, 7, 127, 150, 76, "Server :"},
            {1081, K::Label, 14, 139, 138, 8, "Name :"},
            {1082, K::Label, 14, 151, 138, 8, "Authorization :"},
            {1083, K::Label, 14, 163, 138, 8, "Format :"},
            {1084, K::Label, 14, 175, 138, 8, "Solution :"},
            {1204, K::GroupBox, 163, 127, 150, 76, "Details :"},
            {1205, K::Label, 170, 139, 138, 8, "Systems :"},
            {1206, K::Label, 170, 151, 138, 24, "Messages :"},
            {1207, K::Label, 170, 177, 138, 8, "Bitrate :"},
            {1208, K::Label, 170, 189, 138, 8, "Country :"},
            {1209, K::Label, 7, 211, 46, 8, "My position :"},
            {1210, K::Edit, 55, 209, 50, 12, ""},
            {1211, K::Edit, 108, 209, 54, 12, ""},
            {1212, K::Button, 166, 208, 34, 14, "Set"},
            {1213, K::Label, 7, 229, 230, 8, "Distances: type My position and press Set"},
            {2, K::Button, 207, 226, 50, 14, "Cancelar", kHidden},
            {1, K::Button, 263, 226, 50, 14, "Connect", kDefault},
        }};
    return t;
}

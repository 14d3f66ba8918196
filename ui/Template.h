#pragma once
#include <string>
#include <vector>

enum class ControlKind {
    Label,       // static text
    Picture,     // bitmap static (resourceId = bitmap)
    Icon,        // icon static (resourceId = icon)
    Button,      // push button
    CheckBox,    // auto check box
    Edit,        // single-line edit
    ComboList,   // drop-down list (no typing)
    ComboEdit,   // drop-down combo box with an edit field
    ListBox,
    GroupBox,
    Progress,
    // A line plot of (x, y) points (Dialog::SetPlot) over a fixed y range (SetRange): a frame,
    // y ticks at each whole value, x ticks as elapsed time ("m:ss", x in seconds), the line,
    // and a shaded band from a gap point to the next point (no value there). The text is the
    // y axis caption. A backend draws it itself (QPainter, GDI).
    Plot,
};

enum ControlStyle : unsigned {
    kHidden = 1u << 0,
    kDisabled = 1u << 1,
    kNotify = 1u << 2,     // static that reports clicks
    kDefault = 1u << 3,    // default push button (Enter)
    kReadOnly = 1u << 4,
    kMultiLine = 1u << 5,
    kBorder = 1u << 6,     // bordered static
    kVScroll = 1u << 7,
    kPassword = 1u << 8,
    kCenter = 1u << 9,     // centred static text
    kRight = 1u << 10,
    kNoFrame = 1u << 14,   // edit drawn without its frame (read-only values shown as text)
};

// One column of a list box shown as a table ("report view"): header text, width in dialog
// units, numbers right-aligned.
struct ListColumn {
    std::string header;
    int width = 0;
    bool right = false;
};

struct ControlTemplate {
    int id = -1;
    ControlKind kind = ControlKind::Label;
    int x = 0, y = 0, w = 0, h = 0; // dialog units
    std::string text;
    unsigned styles = 0;
    int resourceId = 0; // bitmap or icon for Picture / Icon
    // A list box with columns shows each item as a row of cells: the item text holds the
    // cells separated by '\t', the header reports clicks (ControlEvent::HeaderClick) and
    // shows the sort mark the model gives (ControlState::sortColumn/sortAscending); sorting
    // itself is the dialog's. Single selection of whole rows, no grid. (Qt: a flat
    // QTreeWidget; Win32: a report-view ListView, header clicks from LVN_COLUMNCLICK, the
    // mark as HDF_SORTUP/HDF_SORTDOWN.) No columns: a plain one-text-per-line list.
    std::vector<ListColumn> columns;
};

// An extra entry of the window's system menu; choosing it (or its shortcut, "Ctrl+D") sends
// Clicked for its id to the dialog, as a control would. Where the desktop draws no system
// menu, the backend offers the entries as the window's context menu.
struct SystemMenuItem {
    int id = 0;
    std::string text;
    std::string shortcut; // "" none
};

struct DialogTemplate {
    int id = 0;
    std::string title;
    int width = 209, height = 165; // dialog units
    std::string font = "MS Shell Dlg";
    int pointSize = 8;
    bool systemMenu = true;
    bool minimizeBox = false;
    int iconId = 0; // window icon (128 for the main window)
    std::vector<ControlTemplate> controls;
    std::vector<SystemMenuItem> systemMenuItems{};
};

// The templates of res/; nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);

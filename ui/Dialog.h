#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ui/Template.h"

// HeaderClick: a column header of a list box with columns was clicked; the column is
// GetClickedColumn.
enum class ControlEvent { Clicked, SelChange, EditChange, HeaderClick };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// One point of a plot control; gap: the line breaks here and the span to the next point has
// no value (y is not drawn).
struct PlotPoint {
    double x = 0, y = 0;
    bool gap = false;
    bool operator==(const PlotPoint&) const = default;
};

// The state of one control: the model the backend draws and tests inspect.
struct ControlState {
    ControlTemplate tmpl;
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    std::vector<std::string> items;
    int curSel = -1;
    // List boxes with columns: the column the rows are sorted by (-1 none) as the header shows
    // it, and the header last clicked.
    int sortColumn = -1;
    bool sortAscending = true;
    int clickedColumn = -1;
    int rangeLo = 0, rangeHi = 100, pos = 0, step = 10;
    bool hasColor = false;
    Rgb color;
    std::vector<PlotPoint> points; // Plot
};

// The progress bar's rules: a position set is kept inside the range; a step past the maximum
// starts the bar over from the minimum (and one below the minimum from the maximum).
int ProgressClamp(int lo, int hi, int pos);
int ProgressStepped(int lo, int hi, int pos, int step);

// Characters a dialog takes from an edit field for a value of the record.
inline constexpr size_t kEditLimit = 48;

// A dialog from a template: control states plus a message map. Every control call is safe
// from any thread; the backend is told of each change and redraws on its own thread.
class Dialog {
public:
    explicit Dialog(int templateId, Dialog* parent = nullptr);
    Dialog(const DialogTemplate& tmpl, Dialog* parent = nullptr);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& Template() const { return tmpl_; }
    Dialog* Parent() const { return parent_; }

    // Runs modally through the backend; returns the EndDialog result.
    int DoModal();
    // Shows the dialog without a modal run and returns at once (user-interface thread);
    // OnTimer runs every timerMs while it shows (0: never). EndDialog takes it down; its
    // owner calls CloseModeless before destroying it.
    void ShowModeless(int timerMs = 0);
    void CloseModeless();
    void EndDialog(int result);
    bool Ended() const;
    int Result() const;

    // Called by the backend once the controls exist, before the dialog is shown.
    virtual void OnInitDialog() {}
    // Enter / the default button without a handler of its own.
    virtual void OnOK() { EndDialog(1); }
    // Escape and the close box.
    virtual void OnCancel() { EndDialog(2); }
    // A modeless dialog's timer (user-interface thread).
    virtual void OnTimer() {}

    // Control model.
    bool HasControl(int id) const;
    void ShowControl(int id, bool show);
    bool IsVisible(int id) const;
    void EnableControl(int id, bool enable);
    bool IsEnabled(int id) const;
    void SetText(int id, const std::string& text);
    // At most maxChars characters (UTF-8 aware).
    std::string GetText(int id, size_t maxChars = SIZE_MAX) const;
    void SetCheck(int id, bool checked);
    bool GetCheck(int id) const;
    void ResetContent(int id);
    int AddItem(int id, const std::string& text); // returns the new item's index
    // Replaces every item and the selection (-1 none) in one change: a list of thousands of
    // rows is redrawn once, not once a row.
    void SetItems(int id, std::vector<std::string> items, int curSel);
    int GetCount(int id) const;
    std::string GetItemText(int id, int index) const;
    void SetCurSel(int id, int index); // -1 clears the selection
    int GetCurSel(int id) const;
    void SetRange(int id, int lo, int hi);
    void SetPos(int id, int pos);
    int GetPos(int id) const;
    void SetStep(int id, int step);
    void StepIt(int id);
    // Plot controls: the points in x order (SetRange gives the y range).
    void SetPlot(int id, std::vector<PlotPoint> points);
    std::vector<PlotPoint> GetPlot(int id) const;
    // The sort mark of a list box's column header (column -1: none).
    void SetSortIndicator(int id, int column, bool ascending);
    int GetClickedColumn(int id) const;
    void SetTextColor(int id, Rgb color);
    Rgb GetTextColor(int id) const;
    void Repaint();
    ControlState State(int id) const; // a copy
    std::vector<int> ControlIds() const;

    // Message map: the handler runs on the thread that delivers the event (the UI thread).
    void On(int id, ControlEvent ev, std::function<void()> handler);

    // User actions, as the backend delivers them and as headless tests script them. A hidden
    // or disabled control ignores them, as it would on screen.
    void Click(int id);                     // buttons, notify statics; check boxes toggle first
    void SelectItem(int id, int index);     // list/combo selection by the user
    void ClickHeader(int id, int column);   // a column header of a list box with columns
    void TypeText(int id, const std::string& text); // edit content typed by the user
    void PressEnter();                      // default button
    void PressEscape();                     // same as the close box
    void SystemCommand(int id);             // an entry of the template's system menu

    // Backend side: writes without notifying the backend back (the widget already shows it).
    void UserSetText(int id, const std::string& text);
    void UserSetCheck(int id, bool checked);
    void UserSetCurSel(int id, int index);
    void Dispatch(int id, ControlEvent ev);

    // Opaque per-dialog slot for the backend (its widget).
    void* backendData = nullptr;

private:
    ControlState* Find(int id);
    const ControlState* Find(int id) const;
    void Notify(int id);

    DialogTemplate tmpl_;
    Dialog* parent_;
    mutable std::mutex mu_;
    std::map<int, ControlState> controls_;
    std::map<std::pair<int, ControlEvent>, std::function<void()>> handlers_;
    bool ended_ = false;
    int result_ = 0;
};
